/*
 * Simulates the Azure short-audio speech REST API on an HttpsFake. The constructor routes POSTs on
 * the token and recognition paths to a shared State. Every setter, query and reset goes through
 * that State's mutex, because the handlers run on the fake's server threads. A token request gets
 * the override from setTokenReply if one is set; otherwise the key is checked and a newly minted
 * token is remembered and returned. A recognition request must carry one of those remembered
 * tokens as a bearer, a language and an acceptable WAV before it takes the next queued answer.
 */
#include "support/azurefake.h"

#include "support/wavbytes.h"

#include <QUrlQuery>
#include <mutex>

const QByteArray AzureFake::TokenPath = QByteArrayLiteral("/sts/v1.0/issueToken");
const QByteArray AzureFake::RecognitionPath =
    QByteArrayLiteral("/speech/recognition/conversation/cognitiveservices/v1");
const QByteArray AzureFake::Key = QByteArrayLiteral("az-key");
const QByteArray AzureFake::Unauthorized = QByteArrayLiteral(
    R"({"error":{"code":"401","message":"Access denied due to invalid subscription key or wrong API endpoint. Make sure to provide a valid key for an active subscription and use a correct regional API endpoint for your resource."}})");

// m_https is destroyed after m_state (reverse declaration order), so each route lambda holds its
// own shared_ptr copy to keep State alive until the server has stopped.
struct AzureFake::State
{
    mutable std::mutex mutex;
    QByteArray key = AzureFake::Key;
    std::optional<FakeReply> tokenReply;
    QList<FakeReply> answers;
    QList<QByteArray> tokens;

    FakeReply token(const FakeRequest &request)
    {
        std::lock_guard lock(mutex);
        // An override replaces the whole check, key comparison included, and mints no token, so
        // later recognitions succeed only with a token issued before the override.
        if (tokenReply)
            return *tokenReply;
        if (request.header("Ocp-Apim-Subscription-Key") != key)
            return FakeReply::json(401, AzureFake::Unauthorized);
        // Tokens are numbered from 1 by the count already issued, giving ...fake-token-1, then
        // ...fake-token-2; only reset() removes them, so each stays valid.
        tokens.append("eyJhbGciOiJIUzI1NiJ9.fake-token-" + QByteArray::number(tokens.size() + 1));
        return FakeReply::text(200, tokens.constLast(), "text/plain; charset=utf-8");
    }

    FakeReply recognize(const FakeRequest &request)
    {
        std::lock_guard lock(mutex);
        const QByteArray authorization = request.header("Authorization");
        // mid(7) strips the seven characters of "Bearer "; what remains must match an issued token
        // exactly.
        if (!authorization.startsWith("Bearer ") || !tokens.contains(authorization.mid(7)))
            return FakeReply::json(401, AzureFake::Unauthorized);
        const QUrlQuery query(QString::fromLatin1(request.query));
        // Only the presence of a non-empty language value is checked, not which language it names.
        if (query.queryItemValue(QStringLiteral("language")).isEmpty())
            return FakeReply::text(400, "Missing or unsupported language.");
        // Checks run in order, authorization before language before audio, so a request failing
        // several of them gets the 401.
        const std::optional<WavHeader> wav = ParseWav(request.body);
        if (!wav || wav->formatTag != 1 || wav->channels != 1 || wav->sampleRate != 16000 ||
            wav->bitsPerSample != 16 || wav->seconds() > 60.0)
            return FakeReply::text(400, "Audio must be 16 kHz 16-bit mono PCM WAV of at most 60 seconds.");
        // Answers are served first in, first out; once the queue is empty every passing request
        // gets the default success.
        return answers.isEmpty() ? AzureFake::recognized("Recognized.") : answers.takeFirst();
    }
};

AzureFake::AzureFake() : m_state(std::make_shared<State>())
{
    m_https.route("POST", TokenPath, [state = m_state](const FakeRequest &r) { return state->token(r); });
    m_https.route("POST", RecognitionPath,
                  [state = m_state](const FakeRequest &r) { return state->recognize(r); });
}

AzureFake::~AzureFake() = default;

void AzureFake::setKey(const QByteArray &key)
{
    std::lock_guard lock(m_state->mutex);
    m_state->key = key;
}

void AzureFake::setTokenReply(std::optional<FakeReply> reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tokenReply = std::move(reply);
}

// Appends, so answers queued by several calls are served in call order.
void AzureFake::queueAnswers(const QList<FakeReply> &answers)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answers += answers;
}

// Filters the server's own record rather than State, so refused requests are listed too; the path
// excludes the query, so a recognition carrying ?language=... still matches.
QList<FakeRequest> AzureFake::tokenRequests() const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_https.requests())
        if (request.path == TokenPath)
            found.append(request);
    return found;
}

QList<FakeRequest> AzureFake::recognitionRequests() const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_https.requests())
        if (request.path == RecognitionPath)
            found.append(request);
    return found;
}

QList<QByteArray> AzureFake::issuedTokens() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tokens;
}

// Also restores the key to Key and drops any token override; the routes set up by the constructor
// stay.
void AzureFake::reset()
{
    m_https.clearRequests();
    std::lock_guard lock(m_state->mutex);
    m_state->key = Key;
    m_state->tokenReply.reset();
    m_state->answers.clear();
    m_state->tokens.clear();
}

// escapedText goes between the quotes unchanged, so a quote or backslash in it must already be
// escaped; Offset and Duration are fixed.
FakeReply AzureFake::recognized(const QByteArray &escapedText)
{
    return FakeReply::text(
        200,
        R"({"RecognitionStatus":"Success","Offset":1200000,"Duration":31500000,"DisplayText":")" +
            escapedText + "\"}",
        "application/json; charset=utf-8");
}

// A 200 with Duration 0 and no DisplayText; recognitionStatus is inserted inside quotes as it
// stands.
FakeReply AzureFake::silence(const QByteArray &recognitionStatus)
{
    return FakeReply::text(
        200, R"({"RecognitionStatus":")" + recognitionStatus + R"(","Offset":50000000,"Duration":0})",
        "application/json; charset=utf-8");
}

FakeReply AzureFake::dropped()
{
    FakeReply reply;
    reply.drop = FakeReply::Drop::BeforeReply;
    return reply;
}
