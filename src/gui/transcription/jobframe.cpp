/*
 * Holds the parts of a conversion job that every engine shares. A JobRun lives for a whole Convert
 * coroutine: it takes the job control's scope, switches the window between running, busy and idle,
 * and its destructor restores the window and deletes any temporary file. prepareUpload and
 * convertToTemp turn the chosen file into an uploadable path, empty after any reported failure.
 * showResultOf awaits an engine's request task and picks one of four endings: stopped, error,
 * invalid response or transcript. uploadProgressReporter builds the callback that feeds the
 * progress bar from the request's thread.
 */
#include "transcription/jobframe.h"

#include "dialogs/messagedialog.h"
#include "localisation/translation.h"
#include "media/tempconversion.h"
#include "media/textboxlog.h"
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
#include <optional>

// The steps that every cloud engine's job goes through, in their order: credentials, file,
// preparation, readability, busy state, request, result, clean-up.

TAppForm::JobRun::JobRun(TAppForm &form) : m_form(form), m_scope(*form.m_jobControl) {}

TAppForm::JobRun::~JobRun()
{
    // A job that did not get the scope changed nothing, and it must not touch the window of the
    // job that did.
    if (!acquired())
        return;
    // Runs even after leaveBusyState; the flags make the second call switch nothing back twice,
    // and it only hides the bar again.
    restoreWindow();
    // The exists check skips a file that was never made or is already gone.
    if (!temporaryFile.isEmpty() && QFile::exists(temporaryFile))
        QFile::remove(temporaryFile);
}

void TAppForm::JobRun::showRunning()
{
    // Tells restoreWindow that the buttons need to be switched back.
    m_running = true;
    m_form.ToolButton5->setVisible(false);
    m_form.ToolButton6->setVisible(true);
    m_form.Translate1->setEnabled(false);
}

void TAppForm::JobRun::enterBusyState(QPlainTextEdit *resultBox)
{
    resultBox->clear();
    showRunning();
    showBusyCursor(true);
    m_form.setStatusText(QStringLiteral("Please wait..."));
    // Reset before it is shown, so the previous job's percentage never appears.
    m_form.m_uploadProgress->setValue(0);
    m_form.m_uploadProgress->setVisible(true);
}

void TAppForm::JobRun::leaveBusyState(const QString &status)
{
    m_form.setStatusText(status);
    restoreWindow();
}

void TAppForm::JobRun::restoreWindow()
{
    m_form.m_uploadProgress->setVisible(false);
    // Only a window switched by showRunning is switched back, and only once.
    if (m_running) {
        m_running = false;
        m_form.ToolButton5->setVisible(true);
        m_form.ToolButton6->setVisible(false);
        m_form.Translate1->setEnabled(true);
    }
    showBusyCursor(false);
}

void TAppForm::JobRun::showBusyCursor(bool busy)
{
    // Keeps each setOverrideCursor paired with one restoreOverrideCursor; Qt stacks override
    // cursors, so a second set would need a second restore.
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

QString TranscriptOrErrorBox(const TranscriptionOutcome &outcome)
{
    if (const auto *transcript = std::get_if<Transcript>(&outcome))
        return transcript->text;
    // The title here is the fixed "ERROR" and is not looked up; any other outcome, such as no
    // speech, returns empty with no box.
    if (const auto *refused = std::get_if<ServiceRefused>(&outcome))
        ShowMessageBox(ShortenForDisplay(refused->body), QStringLiteral("ERROR"), DialogKind::Error);
    else if (const auto *failed = std::get_if<RequestFailed>(&outcome))
        ShowMessageBox(failed->message, QStringLiteral("ERROR"), DialogKind::Error);
    return {};
}

void TAppForm::Translate1Click()
{
    // Each engine's job runs on by itself; the window keeps no handle on it but its JobControl.
    switch (activePage()) {
    case PageIBM:
        ConvertUsingIBM();
        break;
    case PageAzure:
        ConvertUsingAzure();
        break;
    case PageOpenAI:
        ConvertUsingOpenAI();
        break;
    case PageDeepgram:
        ConvertUsingDeepgram();
        break;
    // A page without a cloud engine starts nothing.
    default:
        break;
    }
}

void TAppForm::ToolButton6Click()
{
    // Only asks for a stop; the running job sees it through stopped() and its control and ends
    // itself.
    m_jobControl->stop();
}

bool TAppForm::StopRequested() const
{
    return m_jobControl->isStopRequested();
}

bool TAppForm::isJobRunning() const
{
    return m_jobControl->isBusy();
}

bool TAppForm::checkCredentials(const QList<QLineEdit *> &boxes, QLineEdit *keyBox, const QString &message)
{
    // Stops at the first box that is empty after trimming; e.g. a key of only spaces counts as
    // missing. Focus goes to keyBox, which need not be the empty box.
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

bool TAppForm::checkFileExists(const QString &path)
{
    if (IsExistingFile(path))
        return true;
    ShowMessageBox(QStringLiteral("File not found!"), LookupTranslation(QStringLiteral("WARNING")),
                   DialogKind::Warning);
    return false;
}

bool TAppForm::checkFileReadable(const QString &path)
{
    // Opening for reading proves the file can be read now; the temporary QFile closes it again at
    // once.
    if (QFile(path).open(QIODevice::ReadOnly))
        return true;
    ShowMessageBox(QStringLiteral("File read error!"), LookupTranslation(QStringLiteral("WARNING")),
                   DialogKind::Warning);
    return false;
}

QCoro::Task<QString> TAppForm::prepareUpload(JobRun &job, QString path)
{
    if (!checkFileExists(path))
        co_return QString();
    // Only video files are converted, to a temporary MP3, and only while the option is checked;
    // the converted path replaces the chosen one.
    if (ConvertVideotoAudioBeforeUploading1->isChecked() && IsVideoFile(path)) {
        path = co_await convertToTemp(job, path, TempAudio::Mp3);
        if (path.isEmpty())
            co_return QString();
    }
    co_return checkFileReadable(path) ? path : QString();
}

QCoro::Task<QString> TAppForm::convertToTemp(JobRun &job, QString source, TempAudio kind)
{
    // Stop can end the conversion too; Convert stays unavailable meanwhile.
    job.showRunning();
    TextBoxLog log(MemoCMD);
    QString failure;
    // The surface sends the conversion's log to MemoCMD and its status text to the status panel,
    // and it records the reason for a failure in failure.
    const ConversionSurface surface{&log, [this](const QString &text) { setStatusText(text); },
                                    m_identity.dataFolder, [&failure](const QString &why) { failure = why; }};
    QString converted;
    job.showBusyCursor(true);
    try {
        QCoro::Task<QString> conversion = kind == TempAudio::Mp3
                                              ? VideoToTempMP3(surface, source, job.control())
                                              : ConvertToTempWAV(surface, source, job.control());
        converted = co_await conversion;
    } catch (const std::exception &error) {
        // A thrown error becomes the reason; converted stays empty.
        failure = QString::fromLocal8Bit(error.what());
    }
    job.showBusyCursor(false);
    // Recorded before any early return, so the JobRun destructor deletes the file whichever way
    // the job ends.
    job.temporaryFile = converted;
    // A Stop takes precedence over a failure: no box, only "Stopped" in the status.
    if (job.stopped()) {
        setStatusText(QStringLiteral("Stopped"));
        co_return QString();
    }
    if (converted.isEmpty())
        reportConversionFailure(job, failure);
    co_return converted;
}

void TAppForm::reportConversionFailure(JobRun &job, const QString &failure)
{
    // The window is made idle before the box opens, with an empty status.
    job.leaveBusyState(QString());
    ShowMessageBox(failure, LookupTranslation(QStringLiteral("ERROR")), DialogKind::Error);
}

QCoro::Task<> TAppForm::showResultOf(JobRun &job, QPlainTextEdit *resultBox, QCoro::Task<QString> request,
                                     TranscriptTrim trim)
{
    QString transcript;
    std::optional<QString> failure;
    try {
        transcript = co_await request;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Trimming happens before the empty check, so a transcript of only blanks counts as an invalid
    // response.
    if (trim == TranscriptTrim::BlanksAtBothEnds)
        transcript = TrimControlAndBlanks(transcript);

    // Order matters: a Stop hides any error, an error hides an empty text, and only a non-empty
    // transcript is a success; e.g. a Stop that makes the request throw ends as "Stopped" with no
    // box.
    if (job.stopped())
        showJobStopped(job, resultBox);
    else if (failure)
        showJobError(job, resultBox, *failure);
    else if (transcript.isEmpty())
        showInvalidResponse(job, resultBox);
    else
        showTranscript(job, resultBox, transcript);
}

void TAppForm::showTranscript(JobRun &job, QPlainTextEdit *resultBox, const QString &transcript)
{
    // Replaces the box's text, unlike the IBM ending, which appends.
    resultBox->setPlainText(transcript);
    job.leaveBusyState(QStringLiteral("Finished"));
}

void TAppForm::showInvalidResponse(JobRun &job, QPlainTextEdit *resultBox)
{
    resultBox->clear();
    job.leaveBusyState(QString());
    // Unlike showJobError, the title is shown as it is and not looked up.
    ShowMessageBox(QStringLiteral("Invalid server response!"), QStringLiteral("WARNING"),
                   DialogKind::Warning);
}

void TAppForm::showJobError(JobRun &job, QPlainTextEdit *resultBox, const QString &message)
{
    resultBox->clear();
    job.leaveBusyState(QString());
    ShowMessageBox(message, LookupTranslation(QStringLiteral("ERROR")), DialogKind::Error);
}

void TAppForm::showJobStopped(JobRun &job, QPlainTextEdit *resultBox)
{
    resultBox->clear();
    job.leaveBusyState(QStringLiteral("Stopped"));
}

HttpProgressCallback TAppForm::uploadProgressReporter()
{
    // Called on the request's thread: only whole-percent changes cross to the window.
    auto lastPercent = std::make_shared<std::atomic<int>>(-1);
    // The QPointer lets a queued call see that the bar has been deleted.
    QPointer<QProgressBar> bar = m_uploadProgress;
    return [bar, lastPercent](const HttpProgress &progress) {
        // An unknown or zero total is skipped, which also keeps the division below from dividing
        // by zero.
        if (progress.uploadTotal <= 0)
            return;
        // e.g. 512 of 2048 bytes gives 25; integer division rounds down, so 100 appears only when
        // every byte is sent.
        const int percent = int(progress.uploaded * 100 / progress.uploadTotal);
        // exchange stores and compares in one atomic step, so each percent is posted at most once
        // in a row.
        if (lastPercent->exchange(percent) == percent)
            return;
        // Queued to the bar's thread; bar is checked again there because the call may run after
        // the bar is gone.
        QMetaObject::invokeMethod(
            bar,
            [bar, percent] {
                if (bar)
                    bar->setValue(percent);
            },
            Qt::QueuedConnection);
    };
}
