// Record: the microphone into a numbered WAV on the desktop, offered to the four cloud tabs.
#include "app/appform.h"
#include "app/icons.h"
#include "dialogs/messagedialog.h"
#include "media/filenames.h"
#include "microphone/waveaudiodevice.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

const char *const ImageIndex = "ImageIndex";
constexpr int MicrophoneImage = 56; // idle
constexpr int StopImage = 55;       // recording
constexpr qint64 MinimumUsableBytes = 1024;

const QString Alias = QStringLiteral("qivspeech");

QString failureMessage()
{
    return QStringLiteral("Something went wrong! Please check microphone device.");
}

} // namespace

void TAppForm::buildRecording()
{
    m_waveAudio = new WaveAudioDevice(OpenMicrophone, this);
    showRecordButton(false);
    connect(Record1, &QAction::triggered, this, &TAppForm::Record1Click);

    // The time recorded so far, beside the status text, while recording.
    m_recordingTime = new QLabel;
    m_recordingTime->setObjectName(QStringLiteral("RecordingTime"));
    m_recordingTime->setTextFormat(Qt::PlainText);
    m_recordingTime->setVisible(false);
    StatusBar1->addPermanentWidget(m_recordingTime);
    m_recordingClock = new QTimer(this);
    m_recordingClock->setInterval(250);
    connect(m_recordingClock, &QTimer::timeout, this, [this] {
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_recordingStartedMs) / 1000;
        m_recordingTime->setText(
            QStringLiteral("Recording %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });
}

void TAppForm::showRecordButton(bool recording)
{
    const QString caption = recording ? QStringLiteral("Stop") : QStringLiteral("Record");
    ToolButton4->setProperty(ImageIndex, recording ? StopImage : MicrophoneImage);
    ToolButton4->setIcon(AppIcon(recording ? QStringLiteral("stop") : QStringLiteral("record")));
    ToolButton4->setText(caption);
    ToolButton4->setToolTip(caption);
}

QString TAppForm::desktopFolder() const
{
    if (!m_microphoneOptions.desktopFolder.isEmpty())
        return m_microphoneOptions.desktopFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void TAppForm::Record1Click()
{
    if (ToolButton4->property(ImageIndex).toInt() != MicrophoneImage) {
        stopRecording(true);
        return;
    }
    // The name is taken now rather than at Stop: the sound goes into it as it arrives, so a crash
    // loses at most the last second. A desktop folder that is missing is created.
    const QString desktop = desktopFolder();
    QDir().mkpath(desktop);
    m_recordingPath = UniqueFileName(QDir(desktop).filePath(QStringLiteral("MyRecord.wav")));
    m_waveAudio->setRecordingFile(m_recordingPath);
    const bool recording =
        m_waveAudio->sendString(QStringLiteral("OPEN NEW TYPE WAVEAUDIO ALIAS ") + Alias) &&
        m_waveAudio->sendString(
            QStringLiteral("SET %1 TIME FORMAT MS BITSPERSAMPLE 16 CHANNELS 2 SAMPLESPERSEC "
                           "44100 BYTESPERSEC 176400 ALIGNMENT 4")
                .arg(Alias)) &&
        m_waveAudio->sendString(QStringLiteral("RECORD ") + Alias);
    if (!recording) {
        // A device that cannot be opened is said at once, not only when Stop finds no file.
        const QString reason = m_waveAudio->lastError();
        m_waveAudio->sendString(QStringLiteral("CLOSE ") + Alias);
        ShowMessageBox(failureMessage() + QStringLiteral("\r\r") + reason, QStringLiteral("ERROR"),
                       DialogKind::Error);
        return;
    }
    showRecordButton(true);
    m_recordingStartedMs = QDateTime::currentMSecsSinceEpoch();
    m_recordingTime->setText(QStringLiteral("Recording 0:00"));
    m_recordingTime->setVisible(true);
    m_recordingClock->start();
}

void TAppForm::stopRecording(bool reportFailure)
{
    const QString path = m_recordingPath;
    m_waveAudio->sendString(QStringLiteral("STOP ") + Alias);
    m_waveAudio->sendString(QStringLiteral("SAVE %1 \"%2\"").arg(Alias, path));
    m_waveAudio->sendString(QStringLiteral("CLOSE ") + Alias);
    showRecordButton(false);
    m_recordingClock->stop();
    m_recordingTime->setVisible(false);

    if (FileSizeBySearch(path) > MinimumUsableBytes)
        setAudioFileBoxes(path);
    else if (reportFailure)
        ShowMessageBox(failureMessage(), QStringLiteral("ERROR"), DialogKind::Error);
}
