/*
 * Builds the Deepgram pre-recorded request, reads its answer and words a refusal for the user.
 * BuildDeepgramRequest picks the model with DeepgramModelFor and puts the language in the query
 * string. SendDeepgramTranscription hands that request and ReadDeepgramAnswer to
 * ExchangeWithService, which sends it and reads the response. A 2xx answer becomes a Transcript
 * through ExtractFirstTranscript; any other status becomes a ServiceRefused, which
 * DescribeDeepgramRefusal turns into a status line plus the service's message.
 */
#include "transcription/deepgramrequest.h"

#include "app/endpoints.h"
#include "transcription/fileops.h"
#include "transcription/serviceexchange.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace {

// The codes that the service's newest model transcribes. A model asked for a language it does
// not serve refuses the request, so the model follows the language.
const QSet<QString> &Nova3Languages()
{
    // Built on the first call and kept. QSet lookup is exact and case-sensitive, so "en-us" is not
    // found here and gets nova-2.
    static const QSet<QString> codes{
        QStringLiteral("en"),    QStringLiteral("en-US"),   QStringLiteral("en-AU"),
        QStringLiteral("en-GB"), QStringLiteral("en-IN"),   QStringLiteral("en-NZ"),
        QStringLiteral("es"),    QStringLiteral("es-419"),  QStringLiteral("fr"),
        QStringLiteral("fr-CA"), QStringLiteral("de"),      QStringLiteral("de-CH"),
        QStringLiteral("nl"),    QStringLiteral("nl-BE"),   QStringLiteral("sv"),
        QStringLiteral("sv-SE"), QStringLiteral("da"),      QStringLiteral("da-DK"),
        QStringLiteral("it"),    QStringLiteral("tr"),      QStringLiteral("no"),
        QStringLiteral("id"),    QStringLiteral("pt"),      QStringLiteral("pt-BR"),
        QStringLiteral("pt-PT"), QStringLiteral("bg"),      QStringLiteral("cs"),
        QStringLiteral("fi"),    QStringLiteral("hi"),      QStringLiteral("hu"),
        QStringLiteral("ja"),    QStringLiteral("ko"),      QStringLiteral("ko-KR"),
        QStringLiteral("pl"),    QStringLiteral("ru"),      QStringLiteral("uk"),
        QStringLiteral("vi"),    QStringLiteral("ca"),      QStringLiteral("et"),
        QStringLiteral("el"),    QStringLiteral("lv"),      QStringLiteral("lt"),
        QStringLiteral("ms"),    QStringLiteral("ro"),      QStringLiteral("sk"),
        QStringLiteral("be"),    QStringLiteral("bn"),      QStringLiteral("bs"),
        QStringLiteral("hr"),    QStringLiteral("kn"),      QStringLiteral("mk"),
        QStringLiteral("mr"),    QStringLiteral("sr"),      QStringLiteral("sl"),
        QStringLiteral("ta"),    QStringLiteral("tl"),      QStringLiteral("te"),
        QStringLiteral("he"),    QStringLiteral("fa"),      QStringLiteral("ur"),
        QStringLiteral("zh"),    QStringLiteral("zh-CN"),   QStringLiteral("zh-Hans"),
        QStringLiteral("zh-TW"), QStringLiteral("zh-Hant"), QStringLiteral("zh-HK"),
        QStringLiteral("th"),    QStringLiteral("th-TH"),   QStringLiteral("gu"),
        QStringLiteral("gu-IN"), QStringLiteral("pa"),      QStringLiteral("pa-IN"),
        QStringLiteral("ne"),
    };
    return codes;
}

} // namespace

QString DeepgramModelFor(const QString &language)
{
    // Worked cases: "" and "fr-CA" give nova-3, "hi-Latn" gives nova, and "ar", which is not in
    // the set, gives nova-2.
    if (language.isEmpty() || Nova3Languages().contains(language))
        return QStringLiteral("nova-3"); // without a language the service assumes English
    // Hindi written in Latin letters is served by the first Nova model alone.
    if (language == QLatin1String("hi-Latn"))
        return QStringLiteral("nova");
    return QStringLiteral("nova-2");
}

HttpRequest BuildDeepgramRequest(const DeepgramTranscriptionInput &input)
{
    // The model is always in the query. The language is added only when it is set, and it is
    // percent-encoded so no character of it can break the query. A code such as "es-419" passes
    // unchanged.
    QString url = QStringLiteral("https://") + Endpoints::DeepgramHost +
                  QStringLiteral("/v1/listen?smart_format=true&model=") + DeepgramModelFor(input.language);
    if (!input.language.isEmpty())
        url += QStringLiteral("&language=") + QString::fromLatin1(QUrl::toPercentEncoding(input.language));

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.version = HttpVersion::Http10;
    request.headers.append(
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Token ") + input.key.toUtf8()});
    // A file whose extension MimeTypeForFile does not know goes up with no Content-Type header at
    // all.
    const QString type = MimeTypeForFile(input.path);
    if (!type.isEmpty())
        request.headers.append({QByteArrayLiteral("Content-Type"), type.toLatin1()});
    request.carriesKey = true;
    request.followRedirects = false;
    request.setBodyFile(input.path);
    return request;
}

QString ExtractFirstTranscript(const QString &answer)
{
    QJsonParseError error;
    // Text that is not JSON, or JSON that is not an object, gives an empty transcript rather than
    // an error.
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    // Looking into a missing member or an empty array gives undefined, which reads as "".
    const QJsonValue channel =
        document.object().value(QLatin1String("results"))[QLatin1String("channels")][0];
    // Only channel 0 and its first alternative are read; any other channels or alternatives are
    // ignored.
    return channel[QLatin1String("alternatives")][0][QLatin1String("transcript")].toString();
}

TranscriptionOutcome ReadDeepgramAnswer(const HttpResponse &response)
{
    // The body is JSON, which is UTF-8 unless Content-Type names another charset.
    if (response.status >= 200 && response.status < 300)
        return Transcript{ExtractFirstTranscript(response.text())};
    // Every other status becomes ServiceRefused, never RequestFailed. That includes 3xx, since
    // redirects are not followed, and 5xx.
    return ServiceRefused{response.status, response.statusLine(), response.text()};
}

QString DescribeDeepgramRefusal(const ServiceRefused &refused)
{
    // Example: status line "HTTP/1.1 401 Unauthorized" and body {"err_msg":"Invalid credentials."}
    // give both, joined by a newline.
    QString detail;
    const QJsonDocument document = QJsonDocument::fromJson(refused.body.toUtf8());
    if (document.isObject())
        detail = document.object().value(QLatin1String("err_msg")).toString().trimmed();
    // An "err_msg" that is missing, blank or not a string leaves detail empty, so the whole
    // trimmed body is shown instead.
    if (detail.isEmpty())
        detail = refused.body.trimmed();
    // A blank body leaves the status line alone, with no trailing newline.
    return detail.isEmpty() ? refused.statusLine : refused.statusLine + QLatin1Char('\n') + detail;
}

QCoro::Task<TranscriptionOutcome> SendDeepgramTranscription(HttpClient::Options client,
                                                            DeepgramTranscriptionInput input,
                                                            JobControl &control,
                                                            HttpProgressCallback progress)
{
    // The request is built here, when the call is made, and not when the returned task is awaited.
    return ExchangeWithService(std::move(client), BuildDeepgramRequest(input), control, std::move(progress),
                               ReadDeepgramAnswer);
}
