/*
 * Turns an IBM recognition exchange into an IBMJobEnding and shows it on the window.
 * ConvertUsingIBM runs the shared job steps and awaits RequestIBMRecognition. That call maps the
 * outcome through IBMEndingOf and turns any thrown exception into an error box. The job then shows
 * either the stopped state or the ending through showIBMEnding. The success sound is one
 * function-local slot that SetIBMSuccessSound replaces and PlayIBMSuccessSound calls.
 */
#include "transcription/ibmengine.h"

#include "jobs/jobcontrol.h"
#include "localisation/translation.h"
#include "transcription/jobframe.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

// Created on first use and shared by every job; an empty function stands for the system beep.
std::function<void()> &successSound()
{
    static std::function<void()> sound;
    return sound;
}

// The answer as the service sent it, one line after the other, each ended by CR LF.
QString answerLines(const QString &answer)
{
    // Splits on CR LF, a lone CR or a lone LF, so mixed endings all become CR LF; e.g. "a\nb\n"
    // splits into "a", "b", "" and comes out as "a\r\nb\r\n".
    QStringList lines = answer.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.constLast().isEmpty())
        lines.removeLast(); // a final line break starts no line of its own
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    return text;
}

IBMJobEnding errorBox(const QString &text)
{
    // No lines, no status and no beep; the title is looked up only when the box is shown.
    return {{}, QString(), false, text, QStringLiteral("ERROR"), DialogKind::Error};
}

} // namespace

IBMJobEnding IBMEndingOf(const TranscriptionOutcome &outcome)
{
    const QString finished = QStringLiteral("Finished");
    if (const auto *transcript = std::get_if<Transcript>(&outcome))
        return {transcript->text.split(u'\n'), finished, true, {}, {}, DialogKind::Plain};
    if (std::holds_alternative<NoSpeech>(outcome))
        return {{},
                finished,
                false,
                QStringLiteral("No speech detected!"),
                QStringLiteral("INFORMATION"),
                DialogKind::Information};
    if (const auto *refused = std::get_if<ServiceRefused>(&outcome)) {
        // A status of 500 or above shows only the status line, e.g. a 503; a 404 shows the
        // shortened body instead.
        if (refused->status >= 500)
            return errorBox(refused->statusLine);
        // Any size of answer must still fit a box.
        return {{},
                finished,
                false,
                QStringLiteral("IBM Cloud Response:\r\r") + answerLines(ShortenForDisplay(refused->body)),
                QStringLiteral("WARNING"),
                DialogKind::Warning};
    }
    // Every remaining alternative is read as RequestFailed; std::get throws
    // std::bad_variant_access for any other, and RequestIBMRecognition turns that into an error
    // box too.
    return errorBox(QStringLiteral("REST request failed: ") + std::get<RequestFailed>(outcome).message);
}

QCoro::Task<IBMJobEnding> RequestIBMRecognition(HttpClient::Options client, IBMRecognitionInput input,
                                                JobControl &control, HttpProgressCallback progress)
{
    QCoro::Task<TranscriptionOutcome> exchange =
        SendIBMRecognition(std::move(client), std::move(input), control, std::move(progress));
    IBMJobEnding ending;
    try {
        // Errors of the exchange surface at this co_await, inside the try, and so become an error
        // box rather than leaving the job.
        const TranscriptionOutcome outcome = co_await exchange;
        ending = IBMEndingOf(outcome);
    } catch (const std::exception &error) {
        // a Stop lands here too; the job then shows nothing
        ending = errorBox(QString::fromUtf8(error.what()));
    }
    co_return ending;
}

void SetIBMSuccessSound(std::function<void()> sound)
{
    successSound() = std::move(sound);
}

void PlayIBMSuccessSound()
{
    if (successSound())
        successSound()();
    else
        QApplication::beep();
}

QCoro::Task<> TAppForm::ConvertUsingIBM()
{
    JobRun job(*this);
    if (!job.acquired() || !checkCredentials({Edit2, Edit1}, Edit2,
                                             QStringLiteral("Please enter your credentials for IBM Cloud.\r\r"
                                                            "(500 minutes per month is free)")))
        co_return;
    const QString chosen = Edit3->text();
    const QString path = co_await prepareUpload(job, chosen);
    if (path.isEmpty())
        co_return;

    job.enterBusyState(MemoIBM);
    const IBMRecognitionInput input{Edit1->text(), Edit2->text(), ComboBox1->currentText(), path};
    const HttpProgressCallback progress = uploadProgressReporter();
    QCoro::Task<IBMJobEnding> request = RequestIBMRecognition(m_httpOptions, input, job.control(), progress);
    const IBMJobEnding ending = co_await request;
    // Checked after the await: after a Stop the ending built from its exception is dropped, and
    // the result box is cleared with "Stopped".
    if (job.stopped())
        showJobStopped(job, MemoIBM);
    else
        showIBMEnding(job, ending);
}

void TAppForm::showIBMEnding(JobRun &job, const IBMJobEnding &ending)
{
    // Added to what the box holds: text typed meanwhile stays.
    for (const QString &line : ending.lines)
        MemoIBM->appendPlainText(line);
    job.leaveBusyState(ending.status);
    // Only a found transcript sets beep, so warnings and errors stay silent.
    if (ending.beep)
        PlayIBMSuccessSound();
    if (!ending.boxText.isEmpty())
        ShowMessageBox(ending.boxText, LookupTranslation(ending.boxTitle), ending.boxKind);
}
