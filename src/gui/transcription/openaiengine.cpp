/*
 * Runs an OpenAI transcription job. ConvertUsingOpenAI checks the key and the temperature before
 * it touches the file, then prepares the upload. It asks before sending a file at or above
 * OpenAISizeLimit, then hands the task of RequestOpenAITranscription to showResultOf. Any answer
 * that is no transcript is shown in a box by TranscriptOrErrorBox and comes back as an empty text,
 * which then takes showResultOf's invalid-response path.
 */
#include "transcription/openaiengine.h"

#include "dialogs/messagedialog.h"
#include "localisation/translation.h"
#include "transcription/fileops.h"
#include "transcription/jobframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

QCoro::Task<QString> RequestOpenAITranscription(HttpClient::Options client, OpenAITranscriptionInput input,
                                                JobControl &control, HttpProgressCallback progress)
{
    const TranscriptionOutcome outcome =
        co_await SendOpenAITranscription(std::move(client), std::move(input), control, std::move(progress));
    if (control.isStopRequested())
        co_return QString(); // stopped as the answer came: the job ends without a box
    co_return TranscriptOrErrorBox(outcome);
}

QCoro::Task<> TAppForm::ConvertUsingOpenAI()
{
    JobRun job(*this);
    if (!job.acquired() ||
        !checkCredentials({Edit9}, Edit9, QStringLiteral("Please enter your credentials for OpenAI API.")))
        co_return;
    // Checked before prepareUpload, so a bad temperature ends the job before any conversion.
    const std::optional<QString> temperature = openAITemperature();
    if (!temperature)
        co_return;
    const QString chosen = Edit7->text();
    const QString path = co_await prepareUpload(job, chosen);
    // A No to the size question ends the job here; the destructor restores the window and removes
    // any temporary file.
    if (path.isEmpty() || !confirmOpenAIUploadSize(path))
        co_return;

    job.enterBusyState(MemoOpenAI);
    const OpenAITranscriptionInput input{
        Edit9->text(), *temperature, path,
        CheckBox1->isChecked() ? QString() : ExtractBracketCode(ComboBox3->currentText())};
    QCoro::Task<QString> request =
        RequestOpenAITranscription(m_httpOptions, input, job.control(), uploadProgressReporter());
    co_await showResultOf(job, MemoOpenAI, std::move(request), TranscriptTrim::BlanksAtBothEnds);
}

std::optional<QString> TAppForm::openAITemperature()
{
    const std::optional<QString> temperature = ParseOpenAITemperature(Edit8->text());
    if (temperature)
        return temperature;
    // Settings1Click is called only when Settings1 is unchecked, so the temperature box can take
    // the focus.
    if (!Settings1->isChecked())
        Settings1Click();
    Edit8->setFocus();
    ShowMessageBox(QStringLiteral("API Temperature must be a number from 0 to 1."),
                   LookupTranslation(QStringLiteral("WARNING")), DialogKind::Warning);
    return std::nullopt;
}

bool TAppForm::confirmOpenAIUploadSize(const QString &path)
{
    // Only a size strictly below the limit passes without a question; a file of exactly the limit
    // is asked about.
    if (FileSizeFromAttributes(path) < OpenAISizeLimit)
        return true;
    const int answer = CustomMessageDialog(
        QStringLiteral("The file size exceeds 26,214,400 bytes!\r\rWould you still like to try it?"),
        DialogKind::Confirmation, {DialogButton::Yes, DialogButton::No},
        LookupTranslation(QStringLiteral("Confirmation")),
        {LookupTranslation(QStringLiteral("Yes")), LookupTranslation(QStringLiteral("No"))});
    // Any result but ResultNo goes on with the upload.
    return answer != ResultNo;
}
