/*
 * Runs an Azure transcription of the chosen file. After the credential and region checks, it makes
 * sure the file is a WAV the service takes, converting it when it is not. Long audio is cut into
 * pieces in a piece folder, the pieces are sent, and the text or the failure is shown in the
 * result box. Each step is a coroutine awaited in turn and gets the same JobRun, which carries the
 * one-job lock, the busy state and the stop control; a step that returns nothing ends the job.
 */
#include "dialogs/messagedialog.h"
#include "localisation/translation.h"
#include "media/audiopieces.h"
#include "media/tempconversion.h"
#include "media/textboxlog.h"
#include "media/wavformat.h"
#include "transcription/azurerequest.h"
#include "transcription/fileops.h"
#include "transcription/jobframe.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// "0:55", "1:02:05"
QString clockTime(qint64 ms)
{
    // Only whole seconds count: 3725000 ms gives 3725 s, that is 1 hour, 2 minutes and 5 seconds.
    const qint64 total = ms / 1000;
    const qint64 hours = total / 3600;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(total / 60 % 60).arg(total % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return minutesAndSeconds;
    // Under an hour the minutes are not padded; with hours they are padded to two digits, so
    // "2:05" becomes "02:05" and the result is "1:02:05".
    return QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds.rightJustified(5, QLatin1Char('0')));
}

// What the user is told of an answer without a display text.
QString unusableAnswer(const QString &answer)
{
    // An answer made only of blanks and control characters gets the fixed text; anything else is
    // shown shortened.
    return TrimControlAndBlanks(answer).isEmpty() ? QStringLiteral("Invalid server response!")
                                                  : ShortenForDisplay(answer);
}

} // namespace

QCoro::Task<> TAppForm::ConvertUsingAzure()
{
    // Declared first so it outlives every step below; when it is not acquired, another job holds
    // the lock and nothing is done.
    JobRun job(*this);
    if (!job.acquired() ||
        !checkCredentials(
            {Edit5, Edit6}, Edit6,
            QStringLiteral(
                "Please enter your credentials for Microsoft Azure.\r\r(300 minutes per month is free)")) ||
        !checkAzureRegion())
        co_return;
    // The chosen path stays apart from the upload path, so the cutting status and messages name
    // the user's file, not a temporary WAV.
    const QString chosen = Edit4->text();
    const QString path = co_await prepareAzureUpload(job, chosen);
    if (path.isEmpty())
        co_return;
    // Declared here so the piece folder lasts until the recognition has finished with the pieces.
    std::optional<AudioPieceFolder> pieceFolder; // made only for long audio; goes with the job
    const QList<AudioPiece> pieces = co_await cutForAzure(job, pieceFolder, path, chosen);
    if (pieces.isEmpty())
        co_return;

    job.enterBusyState(MemoAzure);
    const AzureInput input{Edit5->text(), Edit6->text(), AzureDilKoduBul(ComboBox2->currentText())};
    co_await recognizeWithAzure(job, input, pieces);
}

QString TAppForm::AzureDilKoduBul(const QString &item)
{
    // The language code is the text before the first blank: "en-US English" gives "en-US", and an
    // item with no blank gives an empty string.
    const qsizetype blank = item.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : item.left(blank);
}

bool TAppForm::checkAzureRegion()
{
    const QString problem = AzureRegionProblem(Edit5->text());
    if (problem.isEmpty())
        return true;
    // The settings panel is opened first, so the focused region box can be seen when the warning
    // appears.
    if (!Settings1->isChecked())
        Settings1Click();
    Edit5->setFocus();
    ShowMessageBox(problem, LookupTranslation(QStringLiteral("WARNING")), DialogKind::Warning);
    return false;
}

QCoro::Task<QString> TAppForm::prepareAzureUpload(JobRun &job, QString path)
{
    // A missing file stops the job at once; readability is checked here only for WAVs, and again
    // on whichever path is finally uploaded.
    if (!checkFileExists(path) || (IsWavFile(path) && !checkFileReadable(path)))
        co_return QString();
    // A WAV goes as it is only when its header says the service takes it.
    if (!IsWavFile(path) || !IsAzureReadyWav(path)) {
        path = co_await convertForAzure(job, path);
        if (path.isEmpty())
            co_return QString();
    }
    co_return checkFileReadable(path) ? path : QString();
}

QCoro::Task<QString> TAppForm::convertForAzure(JobRun &job, QString source)
{
    const QString converted = co_await convertToTemp(job, source, TempAudio::Wav);
    // An empty result is passed on unchanged; a converted file must pass the same header rule as
    // an uploaded WAV.
    if (converted.isEmpty() || IsAzureReadyWav(converted))
        co_return converted;
    // The converter said nothing, yet made no WAV the service takes.
    job.leaveBusyState(statusText());
    ShowMessageBox(QStringLiteral("File must be WAV!"), LookupTranslation(QStringLiteral("WARNING")),
                   DialogKind::Warning);
    co_return QString();
}

QCoro::Task<QList<AudioPiece>> TAppForm::cutForAzure(JobRun &job, std::optional<AudioPieceFolder> &folder,
                                                     QString path, QString chosen)
{
    const std::optional<WavFormat> format = ReadWavFormat(path);
    // A header that cannot be read gives a duration of 0, which fits in one piece, so the file is
    // sent whole.
    const qint64 duration = format ? format->durationMs() : 0;
    if (duration <= AzurePieceMs)
        co_return QList<AudioPiece>{{path, 0, duration}};

    const QString name = QFileInfo(chosen).fileName();
    // The folder goes into the caller's optional, so it and the pieces in it outlive this
    // coroutine.
    folder.emplace(m_identity.dataFolder);
    AudioCut cut;
    // An invalid folder skips the cut and leaves its error as the failure text reported below.
    if (!folder->isValid()) {
        cut.failure = folder->errorString();
    } else {
        job.showRunning();
        job.showBusyCursor(true);
        setStatusText(QStringLiteral("Cutting ") + name + QStringLiteral(" into pieces..."));
        TextBoxLog log(MemoCMD);
        const QList<AudioPiece> plan = PlanAudioPieces(duration, AzurePieceMs);
        const QString into = folder->path();
        try {
            // A stop through the job's control ends the cut; the stopped check below then takes
            // precedence over any failure.
            cut = co_await CutAudioIntoPieces(path, plan, into, log, job.control());
        } catch (const std::exception &error) {
            cut.failure = QString::fromLocal8Bit(error.what());
        }
        job.showBusyCursor(false);
        setStatusText(QString());
    }
    if (job.stopped()) {
        setStatusText(QStringLiteral("Stopped"));
        co_return {};
    }
    // Only an empty piece list is reported; any non-empty list goes on to recognition.
    if (cut.pieces.isEmpty())
        reportConversionFailure(job,
                                QStringLiteral("%1 could not be cut into pieces: %2").arg(name, cut.failure));
    co_return cut.pieces;
}

QCoro::Task<> TAppForm::recognizeWithAzure(JobRun &job, AzureInput input, QList<AudioPiece> pieces)
{
    AzureRecognition recognition;
    std::optional<QString> failure;
    try {
        const HttpProgressCallback progress = uploadProgressReporter();
        recognition = co_await RecognizeWithAzure(m_httpOptions, input, pieces, job.control(), progress);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A stop takes precedence over an exception, so a request ended by the stop shows as stopped
    // rather than as an error.
    if (job.stopped())
        showJobStopped(job, MemoAzure);
    else if (failure)
        showJobError(job, MemoAzure, *failure);
    else
        showAzureOutcome(job, recognition, pieces);
}

void TAppForm::showAzureOutcome(JobRun &job, const AzureRecognition &recognition,
                                const QList<AudioPiece> &pieces)
{
    // failedPiece is a zero-based index; for example, 2 out of 5 pieces reads "Piece 3 of 5". A
    // failure at index 0 has no earlier text and falls to the general cases below.
    if (recognition.failedPiece > 0) {
        // Later pieces failed: what the earlier ones gave stays, and the box says where it broke off.
        const AudioPiece &piece = pieces.at(recognition.failedPiece);
        const auto *failed = std::get_if<RequestFailed>(&recognition.outcome);
        const QString why = failed ? failed->message : unusableAnswer(recognition.answer);
        MemoAzure->setPlainText(recognition.recognized);
        job.leaveBusyState(QString());
        ShowMessageBox(
            QStringLiteral("Piece %1 of %2 (%3 to %4) could not be recognized:\r%5\r\rThe result box "
                           "holds the text of the pieces before it; the pieces after it were not sent.")
                .arg(recognition.failedPiece + 1)
                .arg(pieces.size())
                .arg(clockTime(piece.startMs), clockTime(piece.endMs), why),
            LookupTranslation(QStringLiteral("ERROR")), DialogKind::Error);
        return;
    }
    if (const auto *transcript = std::get_if<Transcript>(&recognition.outcome)) {
        showTranscript(job, MemoAzure, transcript->text);
        return;
    }
    if (const auto *failed = std::get_if<RequestFailed>(&recognition.outcome)) {
        showJobError(job, MemoAzure, failed->message);
        return;
    }
    // No display text: the answer itself, under a title that is never translated.
    MemoAzure->clear();
    job.leaveBusyState(QString());
    ShowMessageBox(unusableAnswer(recognition.answer), QStringLiteral("WARNING"), DialogKind::Warning);
}
