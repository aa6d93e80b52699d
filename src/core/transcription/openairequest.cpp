/*
 * Builds the OpenAI transcription upload as a multipart form and reads the JSON answer.
 * ParseOpenAITemperature turns the settings box into the exact text that BuildOpenAIRequest sends.
 * SendOpenAITranscription passes the request and ReadOpenAIAnswer to ExchangeWithService.
 */
#include "transcription/openairequest.h"

#include "app/endpoints.h"
#include "transcription/fileops.h"
#include "transcription/serviceexchange.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

std::optional<QString> ParseOpenAITemperature(const QString &text)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        return QString(); // nothing to send: the service takes its own default
    // Many locales write a decimal comma, and older settings files hold "0,1".
    if (number.count(QLatin1Char(',')) == 1 && !number.contains(QLatin1Char('.')))
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool isNumber = false;
    // The C locale makes '.' the decimal point whatever the user's locale.
    const double value = QLocale::c().toDouble(number, &isNumber);
    // Both ends are allowed: "1" passes, "1.5" gives nothing.
    if (!isNumber || !(value >= 0.0 && value <= 1.0)) // NaN fails both
        return std::nullopt;
    // Six significant digits: "0.20" is sent as "0.2", and "0.1234567" as "0.123457".
    return QLocale::c().toString(value, 'g', 6);
}

HttpRequest BuildOpenAIRequest(const OpenAITranscriptionInput &input)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url =
        QStringLiteral("https://") + Endpoints::OpenAIHost + QStringLiteral("/v1/audio/transcriptions");
    request.headers.append(
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + input.key.toUtf8()});
    request.carriesKey = true;
    request.connectTimeoutMs = 10'000;
    request.responseTimeoutMs = 600'000;

    QList<HttpFormPart> parts;
    // The model field is fixed; nothing in the input chooses it.
    parts.append(HttpFormPart::field(QByteArrayLiteral("model"), QByteArrayLiteral("whisper-1")));
    // The part carries only the file's name, not its folder. Its type comes from the extension and
    // is empty for unknown ones.
    parts.append(HttpFormPart::file(QByteArrayLiteral("file"), input.path,
                                    MimeTypeForFile(input.path).toLatin1(),
                                    QFileInfo(input.path).fileName()));
    // With no language, no field is sent at all, not an empty one.
    if (!input.language.isEmpty())
        parts.append(HttpFormPart::field(QByteArrayLiteral("language"), input.language.toUtf8()));
    if (!input.temperature.isEmpty())
        parts.append(HttpFormPart::field(QByteArrayLiteral("temperature"), input.temperature.toUtf8()));
    request.setMultipart(parts);
    return request;
}

TranscriptionOutcome ReadOpenAIAnswer(const HttpResponse &response)
{
    // Only 200 exactly counts as an answer. Any other 2xx is a refusal here.
    if (response.status != 200)
        return ServiceRefused{response.status, response.statusLine(), response.text()};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.text().toUtf8(), &error);
    // A 200 whose body cannot be read is RequestFailed, not ServiceRefused.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return RequestFailed{QStringLiteral("The service's answer is not a JSON object.")};
    const QJsonValue text = document.object().value(QLatin1String("text"));
    if (!text.isString())
        return RequestFailed{QStringLiteral("The service's answer holds no \"text\".")};
    // An empty "text" string is still a Transcript, never NoSpeech.
    return Transcript{text.toString()};
}

QCoro::Task<TranscriptionOutcome> SendOpenAITranscription(HttpClient::Options client,
                                                          OpenAITranscriptionInput input, JobControl &control,
                                                          HttpProgressCallback progress)
{
    return ExchangeWithService(std::move(client), BuildOpenAIRequest(input), control, std::move(progress),
                               ReadOpenAIAnswer);
}
