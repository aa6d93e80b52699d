/*
 * Runs a Deepgram transcription job from the window. ConvertUsingDeepgram checks the key, prepares
 * the chosen file and enters the busy state, then passes the task of RequestDeepgramTranscription
 * to showResultOf, which decides how the job ends. The request turns every refusal or failed
 * exchange into a thrown error, so showResultOf reports it as a job error and not as text.
 */
#include "transcription/deepgramengine.h"

#include "transcription/fileops.h"
#include "transcription/jobframe.h"

#include <QComboBox>
#include <QLineEdit>
#include <stdexcept>

QCoro::Task<QString> RequestDeepgramTranscription(HttpClient::Options client,
                                                  DeepgramTranscriptionInput input, JobControl &control,
                                                  HttpProgressCallback progress)
{
    const TranscriptionOutcome outcome =
        co_await SendDeepgramTranscription(std::move(client), std::move(input), control, std::move(progress));
    // Failures end the job as errors, never as text in the result box.
    if (const auto *refused = std::get_if<ServiceRefused>(&outcome))
        throw std::runtime_error(ShortenForDisplay(DescribeDeepgramRefusal(*refused)).toStdString());
    if (const auto *failed = std::get_if<RequestFailed>(&outcome))
        throw std::runtime_error(ShortenForDisplay(failed->message).toStdString());
    if (const auto *transcript = std::get_if<Transcript>(&outcome))
        co_return transcript->text;
    // Any other outcome, such as no speech, gives an empty text, and showResultOf then shows its
    // invalid-response warning.
    co_return QString();
}

QCoro::Task<> TAppForm::ConvertUsingDeepgram()
{
    JobRun job(*this);
    if (!job.acquired() ||
        !checkCredentials({Edit12}, Edit12,
                          QStringLiteral("Please enter your credentials for Deepgram API.")))
        co_return;
    const QString chosen = Edit10->text();
    const QString path = co_await prepareUpload(job, chosen);
    // An empty path means prepareUpload has already shown why, or the job was stopped; the JobRun
    // destructor puts the window back.
    if (path.isEmpty())
        co_return;

    job.enterBusyState(MemoDeepgram);
    const DeepgramTranscriptionInput input{Edit12->text(), path,
                                           ExtractBracketCode(ComboBox4->currentText())};
    QCoro::Task<QString> request =
        RequestDeepgramTranscription(m_httpOptions, input, job.control(), uploadProgressReporter());
    co_await showResultOf(job, MemoDeepgram, std::move(request), TranscriptTrim::BlanksAtBothEnds);
}
