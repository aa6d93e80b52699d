#include "app/appform.h"

#include "dialogs/messagedialog.h"
#include "localisation/translation.h"
#include "media/runcontrol.h"
#include "media/tempconversion.h"
#include "transcription/fileops.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

#include <atomic>
#include <memory>

// The steps that every cloud engine's job goes through, in their order: credentials, file,
// preparation, readability, busy state, request, result, clean-up.

void TAppForm::Translate1Click()
{
    switch (activePage()) {
    case PageIBM: ConvertUsingIBM(); break;
    case PageAzure: ConvertUsingAzure(); break;
    case PageOpenAI: ConvertUsingOpenAI(); break;
    case PageDeepgram: ConvertUsingDeepgram(); break;
    default: break;
    }
}

void TAppForm::ToolButton6Click()
{
    StopRequested = true;
    m_jobCancel.cancel();
    m_runControl->cancel();
}

// Engines whose service is not connected yet.
void TAppForm::ConvertUsingIBM() {}
void TAppForm::ConvertUsingAzure() {}
void TAppForm::ConvertUsingDeepgram() {}

bool TAppForm::checkCredentials(const QList<QLineEdit *> &boxes, QLineEdit *keyBox, const QString &message)
{
    for (QLineEdit *box : boxes) {
        if (!TrimControlAndBlanks(box->text()).isEmpty())
            continue;
        if (!Settings1->isChecked())
            Settings1Click();
        keyBox->setFocus();
        ShowMessageBox(message, LookupTranslation(QStringLiteral("CREDENTIALS")), DialogKind::Information);
        return false;
    }
    return true;
}

bool TAppForm::checkAudioFile(const QString &path)
{
    if (IsExistingFile(path))
        return true;
    ShowMessageBox(QStringLiteral("File not found!"), LookupTranslation(QStringLiteral("WARNING")),
                   DialogKind::Warning);
    return false;
}

bool TAppForm::checkReadable(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    ShowMessageBox(QStringLiteral("File read error!"), LookupTranslation(QStringLiteral("WARNING")),
                   DialogKind::Warning);
    return false;
}

bool TAppForm::prepareVideo(QString &path, QString &temporaryFile)
{
    if (!ConvertVideotoAudioBeforeUploading1->isChecked() || !IsVideoFile(path))
        return true;
    // Stop can end the conversion too; Convert stays unavailable meanwhile.
    showJobRunning(true);
    const QString converted = VideoToTempMP3(conversionSurface(), path);
    const bool stopped = m_runControl->isCancelled();
    if (converted.isEmpty()) {
        showJobRunning(false);
        if (stopped)
            setStatusText(QStringLiteral("Stopped"));
        return false;
    }
    temporaryFile = converted;
    path = converted;
    return true;
}

void TAppForm::showJobRunning(bool running)
{
    ToolButton5->setVisible(!running);
    ToolButton6->setVisible(running);
    Translate1->setEnabled(!running);
}

void TAppForm::enterBusyState(QPlainTextEdit *resultBox)
{
    resultBox->clear();
    StopRequested = false;
    showJobRunning(true);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    setStatusText(QStringLiteral("Please wait..."));
    m_uploadProgress->setValue(0);
    m_uploadProgress->setVisible(true);
}

void TAppForm::leaveBusyState(const QString &status)
{
    setStatusText(status);
    m_uploadProgress->setVisible(false);
    showJobRunning(false);
    QGuiApplication::restoreOverrideCursor();
}

void TAppForm::showTranscript(QPlainTextEdit *resultBox, const QString &transcript)
{
    if (!transcript.isEmpty()) {
        resultBox->setPlainText(transcript);
        leaveBusyState(QStringLiteral("Finished"));
        return;
    }
    resultBox->clear();
    leaveBusyState(QString());
    ShowMessageBox(QStringLiteral("Invalid server response!"), QStringLiteral("WARNING"), DialogKind::Warning);
}

void TAppForm::showJobError(QPlainTextEdit *resultBox, const QString &message)
{
    resultBox->clear();
    leaveBusyState(QString());
    ShowMessageBox(message, LookupTranslation(QStringLiteral("ERROR")), DialogKind::Error);
}

void TAppForm::showJobStopped(QPlainTextEdit *resultBox)
{
    resultBox->clear();
    leaveBusyState(QStringLiteral("Stopped"));
}

ConversionSurface TAppForm::conversionSurface()
{
    ConversionSurface surface;
    surface.log = MemoCMD;
    surface.setStatus = [window = QPointer<TAppForm>(this)](const QString &text) {
        if (window)
            window->setStatusText(text);
    };
    surface.dataFolder = m_identity.dataFolder;
    surface.control = m_runControl;
    return surface;
}

HttpProgressCallback TAppForm::uploadProgressReporter()
{
    // Called on the request's thread: only whole-percent changes cross to the window.
    auto lastPercent = std::make_shared<std::atomic<int>>(-1);
    QPointer<QProgressBar> bar = m_uploadProgress;
    return [bar, lastPercent](const HttpProgress &progress) {
        if (progress.uploadTotal <= 0)
            return;
        const int percent = int(progress.uploaded * 100 / progress.uploadTotal);
        if (lastPercent->exchange(percent) == percent)
            return;
        QMetaObject::invokeMethod(
            bar, [bar, percent] {
                if (bar)
                    bar->setValue(percent);
            },
            Qt::QueuedConnection);
    };
}
