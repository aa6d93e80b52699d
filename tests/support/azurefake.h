#pragma once

#include "support/httpsfake.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>

// The Azure speech service's REST API for short audio, on an HttpsFake. The token service trades
// the right key for a fresh token and refuses any other key with 401. The recognition service
// wants one of those tokens, a language, and a 16-bit PCM, mono, 16 kHz WAV of at most 60 seconds,
// and refuses anything else with 401 or 400; a request that passes gets the next queued answer,
// or a success with "Recognized." when none is left.
class AzureFake
{
public:
    static const QByteArray TokenPath;
    static const QByteArray RecognitionPath;
    static const QByteArray Key;          // the key the fake takes unless told otherwise
    static const QByteArray Unauthorized; // the service's 401 body

    AzureFake();
    ~AzureFake();
    AzureFake(const AzureFake &) = delete;
    AzureFake &operator=(const AzureFake &) = delete;

    HttpClient::Options clientOptions() const { return m_https.clientOptions(); }

    void setKey(const QByteArray &key);
    // Answered to every token request instead of the service's own behaviour.
    void setTokenReply(std::optional<FakeReply> reply);
    void queueAnswers(const QList<FakeReply> &answers);

    QList<FakeRequest> tokenRequests() const;
    QList<FakeRequest> recognitionRequests() const;
    QList<QByteArray> issuedTokens() const;
    int requestCount() const { return m_https.requestCount(); }
    // Forgets the requests, the queued answers, the tokens and any replacement of the defaults.
    void reset();

    // A success whose display text is `escapedText`, written into the JSON as it stands.
    static FakeReply recognized(const QByteArray &escapedText);
    static FakeReply
    silence(const QByteArray &recognitionStatus = QByteArrayLiteral("InitialSilenceTimeout"));
    static FakeReply dropped();

    struct State;

private:
    HttpsFake m_https;
    std::shared_ptr<State> m_state;
};
