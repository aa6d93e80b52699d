/*
 * Builds the IBM Watson recognize request from the typed address, key, model and file, and reads
 * its JSON answer into an outcome. IBMRecognizeUrl assembles and tidies the URL.
 * SendIBMRecognition refuses any result that is not https before anything is sent, then passes the
 * request and ReadIBMAnswer to ExchangeWithService. ReadIBMAnswer relies on transcriptsOf to
 * decide whether an answer below 500 is a transcript, silence or a refusal.
 */
#include "transcription/ibmrequest.h"

#include "transcription/fileops.h"
#include "transcription/serviceexchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace {

bool namesScheme(const QString &url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(url).hasMatch();
}

// The transcripts of a recognize answer, or nothing when the answer is not one.
std::optional<QStringList> transcriptsOf(const QString &answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue results = document.object().value(QLatin1String("results"));
    if (!results.isArray())
        return std::nullopt;
    QStringList transcripts;
    // Results or alternatives that are not objects, or that have no array, read as empty and are
    // skipped.
    for (const QJsonValue &result : results.toArray()) {
        for (const QJsonValue &alternative :
             result.toObject().value(QLatin1String("alternatives")).toArray()) {
            const QJsonValue transcript = alternative.toObject().value(QLatin1String("transcript"));
            if (transcript.isString())
                transcripts.append(transcript.toString());
        }
    }
    // Results that carry no transcript at all are no answer this reader understands.
    if (transcripts.isEmpty() && !results.toArray().isEmpty())
        return std::nullopt;
    return transcripts;
}

} // namespace

QString IBMRecognizeUrl(const QString &address, const QString &model)
{
    QString url = TrimControlAndBlanks(address + QStringLiteral("/v1/recognize?model=") + model);
    if (!namesScheme(url))
        url.prepend(QStringLiteral("https://"));
    // Since the address comes before "/v1/recognize?model=", a trailing '/' here can only come
    // from the model.
    if (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

HttpRequest BuildIBMRequest(const IBMRecognitionInput &input)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = IBMRecognizeUrl(input.address, input.model);
    // Basic authentication with the user name "apikey" and the key as password, base64-encoded
    // together.
    const QByteArray credentials = QByteArrayLiteral("apikey:") + input.key.toUtf8();
    request.headers.append(
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credentials.toBase64()});
    request.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
    request.headers.append({QByteArrayLiteral("Accept"),
                            QByteArrayLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,")});
    request.headers.append({QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("utf-8, *;q=0.8")});
    request.carriesKey = true;
    request.followRedirects = true;
    request.connectTimeoutMs = 60'000;
    request.responseTimeoutMs = 60'000;
    request.setBodyFile(input.path);
    return request;
}

TranscriptionOutcome ReadIBMAnswer(const HttpResponse &response)
{
    const QString answer = response.text();
    // A status of 500 or more is a refusal even when its body would parse as results.
    if (response.status < 500) {
        if (const std::optional<QStringList> transcripts = transcriptsOf(answer)) {
            if (transcripts->isEmpty())
                return NoSpeech{};
            // Texts are kept untrimmed. Two results "a " and "b" give "a \nb".
            return Transcript{transcripts->join(u'\n')};
        }
    }
    return ServiceRefused{response.status, response.statusLine(), answer};
}

QCoro::Task<TranscriptionOutcome> SendIBMRecognition(HttpClient::Options client, IBMRecognitionInput input,
                                                     JobControl &control, HttpProgressCallback progress)
{
    HttpRequest request = BuildIBMRequest(input);
    // The client would refuse it as well; this says which box is wrong.
    if (QUrl(request.url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        co_return RequestFailed{
            QStringLiteral("The API URL must begin with https://, so that the API key travels encrypted.")};
    std::function<TranscriptionOutcome(const HttpResponse &)> read = ReadIBMAnswer;
    QCoro::Task<TranscriptionOutcome> exchange = ExchangeWithService(
        std::move(client), std::move(request), control, std::move(progress), std::move(read));
    co_return co_await exchange;
}
