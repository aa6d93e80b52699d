/*
 * Sends speech-recognition requests to the Azure speech service over HTTP. The region is checked
 * first because it becomes part of the host name. A token is then fetched with the subscription
 * key, and each audio piece is posted as a WAV body with that token in order. exchange turns
 * transport errors into failure text but rethrows cancellation and file errors. RecognizeWithAzure
 * joins the transcripts of all pieces, and stops at the first piece whose outcome is neither a
 * transcript nor no speech, reporting that piece's index and the text recognized before it.
 */
#include "transcription/azurerequest.h"

#include "app/endpoints.h"
#include "media/wavformat.h"
#include "transcription/serviceexchange.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace {

// What the service's REST helpers add to every request.
const QByteArray DefaultAccept = QByteArrayLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
const QByteArray AcceptCharset = QByteArrayLiteral("utf-8, *;q=0.8");

// Every request here is a POST that does not follow redirects and allows 60 seconds each to
// connect and to respond.
HttpRequest keyedPost(const QString &url)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.carriesKey = true;
    request.followRedirects = false;
    request.connectTimeoutMs = 60'000;
    request.responseTimeoutMs = 60'000;
    return request;
}

// Only ASCII letters, digits and the hyphen; accented or other non-ASCII letters fail.
bool isLabelCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// The answer of one request, or why the exchange brought none.
struct Reply
{
    HttpResponse response;
    QString failure;
};

QCoro::Task<Reply> exchange(HttpClient::Options client, HttpRequest request, JobControl &control,
                            HttpProgressCallback progress)
{
    try {
        HttpResponse response =
            co_await SendOffThread(std::move(client), std::move(request), control, std::move(progress));
        co_return Reply{std::move(response), {}};
    } catch (const HttpError &error) {
        // Cancellation and file errors propagate to the caller; every other HTTP error becomes
        // failure text with an empty response.
        if (error.kind() == HttpError::Kind::Cancelled || error.kind() == HttpError::Kind::File)
            throw;
        co_return Reply{{}, QStringLiteral("REST request failed: %1").arg(error.message())};
    }
}

} // namespace

bool IsAzureReadyWav(const QString &path)
{
    // False when the header cannot be read, and also for PCM that is not 16-bit mono at
    // AzureSampleRate.
    const std::optional<WavFormat> format = ReadWavFormat(path);
    return format && format->isPcm16BitMono(AzureSampleRate);
}

QString AzureRegionProblem(const QString &region)
{
    // The region is used as one DNS label: 1 to 63 characters, with no hyphen at either end. For
    // example, "eastus" passes and "west.europe" fails. An empty result means the region is
    // usable.
    const bool plainLabel = !region.isEmpty() && region.size() <= 63 &&
                            std::all_of(region.begin(), region.end(), isLabelCharacter) &&
                            !region.startsWith(QLatin1Char('-')) && !region.endsWith(QLatin1Char('-'));
    if (plainLabel)
        return {};
    return QStringLiteral("The API region must be a single name such as eastus: letters, digits and "
                          "hyphens only, without blanks, dots or slashes.");
}

HttpRequest BuildAzureTokenRequest(const AzureInput &input)
{
    HttpRequest request = keyedPost(QStringLiteral("https://") + input.region + QLatin1Char('.') +
                                    Endpoints::AzureTokenHostSuffix + QStringLiteral("/sts/v1.0/issueToken"));
    const QByteArray key = input.key.toUtf8();
    request.headers = {
        {QByteArrayLiteral("subscription-key"), key},
        {QByteArrayLiteral("Ocp-Apim-Subscription-Key"), key},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")},
        {QByteArrayLiteral("Accept"), DefaultAccept},
        {QByteArrayLiteral("Accept-Charset"), AcceptCharset},
    };
    return request;
}

HttpRequest BuildAzureRecognitionRequest(const AzureInput &input, const QString &token,
                                         const QString &wavPath)
{
    HttpRequest request = keyedPost(
        QStringLiteral("https://") + input.region + QLatin1Char('.') + Endpoints::AzureSpeechHostSuffix +
        QStringLiteral("/speech/recognition/conversation/cognitiveservices/v1?language=") +
        QString::fromLatin1(QUrl::toPercentEncoding(input.locale)));
    request.headers = {
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("audio/wav")},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json;text/xml")},
        {QByteArrayLiteral("Ocp-Apim-Subscription-Key"), input.key.toUtf8()},
        {QByteArrayLiteral("Accept-Charset"), AcceptCharset},
    };
    // The body is the WAV file at wavPath, sent as the file set here rather than as a byte array
    // built in this code.
    request.setBodyFile(wavPath);
    return request;
}

TranscriptionOutcome ReadAzureAnswer(const HttpResponse &response)
{
    // A 5xx status is a failed request whatever the body says.
    if (response.status >= 500)
        return RequestFailed{response.statusLine()};
    const QString body = response.text();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject answer = document.object();
        const QJsonValue display = answer.value(QLatin1String("DisplayText"));
        // A string DisplayText counts as a transcript for any status below 500, even an empty one.
        if (display.isString())
            return Transcript{display.toString()};
        const QString status = answer.value(QLatin1String("RecognitionStatus")).toString();
        // The three no-speech statuses only count when the HTTP status is 200.
        if (response.status == 200 &&
            (status == QLatin1String("NoMatch") || status == QLatin1String("InitialSilenceTimeout") ||
             status == QLatin1String("BabbleTimeout")))
            return NoSpeech{};
    }
    // Anything else, including unparsable JSON, keeps the status, status line and body for the
    // caller.
    return ServiceRefused{response.status, response.statusLine(), body};
}

QCoro::Task<AzureRecognition> RecognizeWithAzure(HttpClient::Options client, AzureInput input,
                                                 QList<AudioPiece> pieces, JobControl &control,
                                                 HttpProgressCallback progress)
{
    AzureRecognition result;
    // This stays the outcome when no piece yields a transcript, including when pieces is empty.
    result.outcome = NoSpeech{};
    const QString regionProblem = AzureRegionProblem(input.region);
    if (!regionProblem.isEmpty()) {
        result.outcome = RequestFailed{regionProblem};
        result.failedPiece = 0;
        co_return result;
    }

    const HttpRequest tokenRequest = BuildAzureTokenRequest(input);
    const HttpProgressCallback noProgress; // the token request has no body
    const Reply tokenReply = co_await exchange(client, tokenRequest, control, noProgress);
    // A transport failure or a 5xx status stops the job at piece 0. Any other status is taken as
    // success, and its body is used as the token.
    const QString tokenFailure = tokenReply.failure.isEmpty() && tokenReply.response.status >= 500
                                     ? tokenReply.response.statusLine()
                                     : tokenReply.failure;
    if (!tokenFailure.isEmpty()) {
        result.outcome = RequestFailed{tokenFailure};
        result.failedPiece = 0;
        co_return result;
    }
    const QString token = tokenReply.response.text();

    qint64 total = 0;
    for (const AudioPiece &piece : pieces)
        total += QFileInfo(piece.path).size();
    qint64 sentBefore = 0;
    QStringList texts;
    bool anyTranscript = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qint64 size = QFileInfo(pieces[i].path).size();
        HttpProgressCallback pieceProgress;
        if (progress)
            pieceProgress = [progress, sentBefore, size, total](const HttpProgress &step) {
                HttpProgress whole = step;
                // For example, with pieces of 100 and 50 bytes, 20 bytes into the second piece
                // reports 120 of 150. qMin keeps an over-count within the piece.
                whole.uploaded = sentBefore + qMin(step.uploaded, size);
                whole.uploadTotal = total;
                progress(whole);
            };
        const HttpRequest request = BuildAzureRecognitionRequest(input, token, pieces[i].path);
        const Reply reply = co_await exchange(client, request, control, pieceProgress);
        sentBefore += size;

        TranscriptionOutcome outcome = RequestFailed{reply.failure};
        if (reply.failure.isEmpty()) {
            // answer keeps the raw body of the latest piece that got a response.
            result.answer = reply.response.text();
            outcome = ReadAzureAnswer(reply.response);
        }
        if (const auto *transcript = std::get_if<Transcript>(&outcome)) {
            anyTranscript = true;
            // An empty transcript still sets anyTranscript but adds no text, so joining does not
            // produce a double space.
            if (!transcript->text.isEmpty())
                texts.append(transcript->text);
        } else if (!std::holds_alternative<NoSpeech>(outcome)) {
            result.outcome = std::move(outcome);
            result.recognized = texts.join(QLatin1Char(' '));
            // failedPiece is the zero-based index of the piece that ended the loop; recognized
            // holds the joined text of the pieces before it.
            result.failedPiece = int(i);
            co_return result;
        }
    }
    if (anyTranscript)
        result.outcome = Transcript{texts.join(QLatin1Char(' '))};
    co_return result;
}
