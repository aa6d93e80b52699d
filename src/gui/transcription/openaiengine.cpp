#include "transcription/openaiengine.h"

#include "dialogs/messagedialog.h"
#include "localisation/translation.h"
#include "platform/offthread.h"
#include "transcription/fileops.h"
#include "transcription/jobscope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

QString RequestOpenAITranscription(const HttpClient::Options &client, const OpenAITranscriptionInput &input,
                                   const CancelToken &cancel, const HttpProgressCallback &progress)
{
    const HttpRequest request = BuildOpenAIRequest(input);
    try {
        const HttpResponse response = RunOffThread<HttpResponse>(
            [&] { return HttpClient(client).send(request, progress, cancel); });
        if (response.status != 200) {
            ShowMessageBox(response.text(), QStringLiteral("ERROR"), DialogKind::Error);
            return {};
        }
        return ReadOpenAITranscript(response);
    } catch (const HttpError &error) {
        if (error.kind() == HttpError::Kind::Cancelled)
            throw JobStopped();
        if (error.kind() == HttpError::Kind::File)
            throw;
        ShowMessageBox(error.message(), QStringLiteral("ERROR"), DialogKind::Error);
    } catch (const std::runtime_error &error) {
        ShowMessageBox(QString::fromUtf8(error.what()), QStringLiteral("ERROR"), DialogKind::Error);
    }
    return {};
}

void TAppForm::ConvertUsingOpenAI()
{
    JobScope job(*this);
    if (!job.acquired())
        return;
    if (!checkCredentials({Edit9}, Edit9, QStringLiteral("Please enter your credentials for OpenAI API.")))
        return;
    const std::optional<QString> temperature = ParseOpenAITemperature(Edit8->text());
    if (!temperature) {
        if (!Settings1->isChecked())
            Settings1Click();
        Edit8->setFocus();
        ShowMessageBox(QStringLiteral("API Temperature must be a number from 0 to 1."),
                       LookupTranslation(QStringLiteral("WARNING")), DialogKind::Warning);
        return;
    }

    QString path = Edit7->text();
    if (!checkAudioFile(path))
        return;
    TemporaryFileGuard temporary;
    if (!prepareVideo(path, temporary.path) || !checkReadable(path))
        return;

    if (FileSizeFromAttributes(path) >= OpenAISizeLimit) {
        const int answer = CustomMessageDialog(
            QStringLiteral("The file size exceeds 26,214,400 bytes!\r\rWould you still like to try it?"),
            DialogKind::Confirmation, {DialogButton::Yes, DialogButton::No},
            LookupTranslation(QStringLiteral("Confirmation")),
            {LookupTranslation(QStringLiteral("Yes")), LookupTranslation(QStringLiteral("No"))});
        if (answer == ResultNo)
            return;
    }

    enterBusyState(MemoOpenAI);
    const OpenAITranscriptionInput input{
        Edit9->text(), *temperature, path,
        CheckBox1->isChecked() ? QString() : ExtractBracketCode(ComboBox3->currentText())};
    try {
        const QString transcript =
            RequestOpenAITranscription(m_httpOptions, input, job.cancelToken(), uploadProgressReporter());
        showTranscript(MemoOpenAI, TrimControlAndBlanks(transcript));
    } catch (const JobStopped &) {
        showJobStopped(MemoOpenAI);
    } catch (const std::exception &error) {
        showJobError(MemoOpenAI, QString::fromUtf8(error.what()));
    }
}
