/*
 * Tests RecognizeWithAzure against AzureFake, which records token and recognition requests, issues
 * tokens and replays queued answers. Every test goes through recognize(), which opens a JobControl
 * scope and blocks on the coroutine with WaitForJob. The WAV pieces are written once into a
 * temporary folder in initTestCase and reused by every test, while the fake is reset before each
 * one. The checks cover the exact token and recognition requests on the wire, how each reply
 * becomes a Transcript, NoSpeech, ServiceRefused or RequestFailed, region validation, joining of
 * several pieces, and upload progress.
 */
#include "jobs/jobcontrol.h"
#include "support/azurefake.h"
#include "support/testfiles.h"
#include "support/waitforjob.h"
#include "support/wavbytes.h"
#include "transcription/azurerequest.h"

#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <qcoro/qcorotask.h>

namespace {

// The headers this system names, in the order sent: what curl adds itself is left out.
QList<QByteArray> namedHeaders(const FakeRequest &request)
{
    // The filter keeps the order of the remaining names, so callers can compare the exact
    // sequence; values of filtered headers such as Content-Length can still be read with header().
    static const QList<QByteArray> curlOwn{"Host", "User-Agent", "Content-Length", "Expect"};
    QList<QByteArray> names;
    for (const QByteArray &name : request.headerNames())
        if (!curlOwn.contains(name))
            names.append(name);
    return names;
}

QString transcriptOf(const TranscriptionOutcome &outcome)
{
    // std::get_if gives null when the outcome holds another alternative, so a wrong kind shows up
    // as the placeholder text in the QCOMPARE message instead of a crash.
    const auto *transcript = std::get_if<Transcript>(&outcome);
    return transcript ? transcript->text : QStringLiteral("<no transcript>");
}

QString failureOf(const TranscriptionOutcome &outcome)
{
    const auto *failed = std::get_if<RequestFailed>(&outcome);
    return failed ? failed->message : QStringLiteral("<no failure>");
}

// With the default empty reason the expected messages use the standard phrase for the status, e.g.
// 500 gives "HTTP/1.1 500 Internal Server Error"; a given reason such as "Busy Here" replaces that
// phrase.
FakeReply withStatus(int status, const QByteArray &reason = {})
{
    FakeReply reply = FakeReply::text(status, "upstream trouble");
    reply.reason = reason;
    return reply;
}

} // namespace

class AzureRequestTest : public QObject
{
    Q_OBJECT

private:
    // Owns the WAV files for the whole run; they are written once and must outlive every test.
    QTemporaryDir m_folder;
    AzureFake m_fake;
    JobControl m_control;
    QList<AudioPiece> m_onePiece;
    QList<AudioPiece> m_threePieces; // different lengths, so different bodies

    // The Scope lives until WaitForJob returns, so the job runs inside it; the key is always the
    // fake's own key and the language always en-US, so only the region and progress callback vary.
    AzureRecognition recognize(const QList<AudioPiece> &pieces,
                               const QString &region = QStringLiteral("eastus"),
                               const HttpProgressCallback &progress = {})
    {
        // Opening the job scope on the shared m_control is what lets the recognition run under job
        // control for this one call.
        JobControl::Scope job(m_control);
        const AzureInput input{region, QString::fromLatin1(AzureFake::Key), QStringLiteral("en-US")};
        return WaitForJob(RecognizeWithAzure(m_fake.clientOptions(), input, pieces, m_control, progress));
    }

    // Writes a 16 kHz mono WAV and pairs its path with start and end in milliseconds, e.g.
    // piece("b.wav", 2.0, 1.0) gives 1000 and 3000.
    AudioPiece piece(const QString &name, double seconds, double startSeconds = 0)
    {
        return {WritePcmWav(m_folder.path(), name, 16000, 1, seconds), qint64(startSeconds * 1000),
                qint64((startSeconds + seconds) * 1000)};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_onePiece = {piece(QStringLiteral("talk.wav"), 1.5)};
        // The pieces are back to back: 0–1000, 1000–3000 and 3000–6000 ms, and their lengths of 1,
        // 2 and 3 seconds give each a different body.
        m_threePieces = {piece(QStringLiteral("a.wav"), 1.0), piece(QStringLiteral("b.wav"), 2.0, 1.0),
                         piece(QStringLiteral("c.wav"), 3.0, 3.0)};
        QVERIFY(!m_onePiece[0].path.isEmpty() && !m_threePieces[2].path.isEmpty());
    }

    // Qt Test calls init before each test function, so each test starts from the fake's reset
    // state, not from keys, token replies or counts left by the previous test.
    void init() { m_fake.reset(); }

    void requestsCarryKeyTokenAndFile()
    {
        // No answer is queued here, so "Recognized." is the fake's default answer for a
        // recognition request.
        const AzureRecognition result = recognize(m_onePiece);
        QCOMPARE(transcriptOf(result.outcome), QStringLiteral("Recognized."));
        QCOMPARE(m_fake.tokenRequests().size(), 1);
        QCOMPARE(m_fake.recognitionRequests().size(), 1);

        const FakeRequest token = m_fake.tokenRequests().constFirst();
        QCOMPARE(token.method, QByteArray("POST"));
        // The region becomes the first label of both service hosts, which is why the region rules
        // below matter.
        QCOMPARE(token.header("Host"), QByteArray("eastus.api.cognitive.microsoft.com"));
        QCOMPARE(token.target, QByteArray("/sts/v1.0/issueToken"));
        // The key goes out under two header names, and the token request has an empty body with
        // Content-Length 0.
        QCOMPARE(namedHeaders(token), (QList<QByteArray>{"subscription-key", "Ocp-Apim-Subscription-Key",
                                                         "Content-Type", "Accept", "Accept-Charset"}));
        QCOMPARE(token.header("subscription-key"), AzureFake::Key);
        QCOMPARE(token.header("Ocp-Apim-Subscription-Key"), AzureFake::Key);
        QCOMPARE(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(token.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(token.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
        QCOMPARE(token.header("Content-Length"), QByteArray("0"));
        QVERIFY(token.body.isEmpty());

        const FakeRequest recognition = m_fake.recognitionRequests().constFirst();
        QCOMPARE(recognition.method, QByteArray("POST"));
        QCOMPARE(recognition.header("Host"), QByteArray("eastus.stt.speech.microsoft.com"));
        QCOMPARE(recognition.target,
                 QByteArray("/speech/recognition/conversation/cognitiveservices/v1?language=en-US"));
        QCOMPARE(namedHeaders(recognition),
                 (QList<QByteArray>{"Authorization", "Content-Type", "Accept", "Ocp-Apim-Subscription-Key",
                                    "Accept-Charset"}));
        // The bearer value must be the very token the fake issued, proving the token reply is what
        // authorizes recognition.
        QCOMPARE(recognition.header("Authorization"), "Bearer " + m_fake.issuedTokens().constFirst());
        QCOMPARE(recognition.header("Content-Type"), QByteArray("audio/wav"));
        QCOMPARE(recognition.header("Accept"), QByteArray("application/json;text/xml"));
        QCOMPARE(recognition.header("Ocp-Apim-Subscription-Key"), AzureFake::Key);
        // The WAV file is sent byte for byte as the body, with no re-encoding.
        QCOMPARE(recognition.body, ReadFileBytes(m_onePiece[0].path));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The kind picks which branch of answers() checks the result; text is only compared for
        // transcript and failed rows.
        QTest::addColumn<QString>("kind"); // transcript, silence, refused, failed
        QTest::addColumn<QString>("text"); // the transcript, or the failure's message
        const QByteArray json = "application/json; charset=utf-8";
        // The body is UTF-8 bytes of the text in germanText; it is read the same whether the
        // charset is named or absent.
        const QByteArray german = "{\"RecognitionStatus\":\"Success\",\"DisplayText\":\"Gr\xc3\xbc\xc3\x9f"
                                  "e aus K\xc3\xb6ln, \xe6\x9d\xb1\xe4\xba\xac.\"}";
        const QString germanText = QStringLiteral("Grüße aus Köln, 東京.");

        QTest::newRow("display text last")
            << 200 << json
            << QByteArray(R"({"RecognitionStatus":"Success","Offset":100,"Duration":200,)"
                          R"("DisplayText":"Remind me to buy 5 pencils."})")
            << "transcript"
            << "Remind me to buy 5 pencils.";
        QTest::newRow("display text first, spaced out")
            << 200 << json
            << QByteArray(
                   "{\n  \"DisplayText\" : \"Hello there.\" ,\n  \"RecognitionStatus\" : \"Success\"\n}\n")
            << "transcript"
            << "Hello there.";
        QTest::newRow("display text in the middle")
            << 200 << json
            << QByteArray(
                   R"({"RecognitionStatus":"Success","DisplayText":"In the middle.","Offset":1,"Duration":2})")
            << "transcript"
            << "In the middle.";
        QTest::newRow("escapes decoded")
            << 200 << json
            << QByteArray(
                   "{\"DisplayText\":\"Say \\\"hi\\\" to Ren\\u00e9e.\",\"RecognitionStatus\":\"Success\"}")
            << "transcript"
            << "Say \"hi\" to Renée.";
        // Leading and trailing blanks are kept in the transcript, not trimmed.
        QTest::newRow("blanks kept") << 200 << json << QByteArray(R"({"DisplayText":"  two  "})")
                                     << "transcript"
                                     << "  two  ";
        QTest::newRow("UTF-8 named") << 200 << json << german << "transcript" << germanText;
        QTest::newRow("no charset named")
            << 200 << QByteArray("application/json") << german << "transcript" << germanText;
        // Here the same word is sent as Latin-1 bytes, and the named charset decides how they
        // decode to "Grüße."
        QTest::newRow("Latin-1 named") << 200 << QByteArray("application/json; charset=iso-8859-1")
                                       << QByteArray("{\"DisplayText\":\"Gr\xfc\xdf"
                                                     "e.\"}")
                                       << "transcript"
                                       << "Grüße.";
        // Both silence statuses yield NoSpeech rather than an empty transcript.
        QTest::newRow("NoMatch") << 200 << json << AzureFake::silence("NoMatch").body << "silence"
                                 << "";
        QTest::newRow("InitialSilenceTimeout")
            << 200 << json << AzureFake::silence("InitialSilenceTimeout").body << "silence"
            << "";
        // From here, even a 200 reply without a string DisplayText counts as a refusal that
        // carries the raw body.
        QTest::newRow("Error status")
            << 200 << json << QByteArray(R"({"RecognitionStatus":"Error","Offset":0,"Duration":0})")
            << "refused"
            << "";
        QTest::newRow("empty body") << 200 << json << QByteArray() << "refused"
                                    << "";
        // The key appears in the text, yet the reply is still refused, so the reply must parse as
        // JSON rather than be searched for the key.
        QTest::newRow("not JSON, though the key is in it")
            << 200 << QByteArray("text/html") << QByteArray(R"(<p>"DisplayText":"x"}</p>)") << "refused"
            << "";
        QTest::newRow("display text not a string")
            << 200 << json << QByteArray(R"({"DisplayText":null})") << "refused"
            << "";
        // A 400 becomes a refusal carrying the body, while a 500 becomes a failure whose message
        // is the status line.
        QTest::newRow("400") << 400 << QByteArray("text/plain") << QByteArray("Unsupported audio format.")
                             << "refused"
                             << "";
        QTest::newRow("500") << 500 << QByteArray("text/plain") << QByteArray("oops") << "failed"
                             << "HTTP/1.1 500 Internal Server Error";
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // A single queued reply is enough, as one piece makes one recognition request.
        m_fake.queueAnswers({FakeReply::text(status, body, contentType)});

        const AzureRecognition result = recognize(m_onePiece);
        if (kind == QLatin1String("transcript")) {
            QCOMPARE(transcriptOf(result.outcome), text);
            // -1 marks that no piece failed; a refusal of the only piece gives index 0.
            QCOMPARE(result.failedPiece, -1);
        } else if (kind == QLatin1String("silence")) {
            QVERIFY(std::holds_alternative<NoSpeech>(result.outcome));
            QCOMPARE(result.answer, QString::fromUtf8(body)); // shown to the user as it is
        } else if (kind == QLatin1String("refused")) {
            const auto *refused = std::get_if<ServiceRefused>(&result.outcome);
            QVERIFY(refused);
            QCOMPARE(refused->status, status);
            QCOMPARE(refused->body, QString::fromUtf8(body));
            QCOMPARE(result.answer, QString::fromUtf8(body));
            QCOMPARE(result.failedPiece, 0);
        } else {
            // The failed branch only checks the message; the 500 row's message is the status line.
            QCOMPARE(failureOf(result.outcome), text);
        }
    }

    // A wrong key: the token service's refusal is taken as the token, and the recognition
    // service's own refusal of it comes back to be shown.
    void tokenRefusalGoesOnToRecognition()
    {
        m_fake.setKey("another key");
        const AzureRecognition result = recognize(m_onePiece);
        QCOMPARE(m_fake.tokenRequests().size(), 1);
        QCOMPARE(m_fake.recognitionRequests().size(), 1);
        // The fake's Unauthorized body itself is sent as the bearer token, and exactly one request
        // reaches each service.
        QCOMPARE(m_fake.recognitionRequests().constFirst().header("Authorization"),
                 "Bearer " + AzureFake::Unauthorized);
        const auto *refused = std::get_if<ServiceRefused>(&result.outcome);
        QVERIFY(refused);
        QCOMPARE(refused->status, 401);
        QCOMPARE(refused->body, QString::fromUtf8(AzureFake::Unauthorized));
    }

    void failuresEndTheExchange_data()
    {
        QTest::addColumn<bool>("inToken");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message"); // exact, or its start when it ends with ": "
        QTest::newRow("token 500") << true << withStatus(500) << "HTTP/1.1 500 Internal Server Error";
        QTest::newRow("token 503, own reason")
            << true << withStatus(503, "Busy Here") << "HTTP/1.1 503 Busy Here";
        // A dropped connection's message is this prefix followed by some detail whose exact text
        // is not fixed.
        QTest::newRow("token dropped") << true << AzureFake::dropped() << "REST request failed: ";
        QTest::newRow("recognition 502") << false << withStatus(502) << "HTTP/1.1 502 Bad Gateway";
        QTest::newRow("recognition dropped") << false << AzureFake::dropped() << "REST request failed: ";
    }

    void failuresEndTheExchange()
    {
        QFETCH(bool, inToken);
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        if (inToken)
            m_fake.setTokenReply(reply);
        else
            m_fake.queueAnswers({reply});

        const AzureRecognition result = recognize(m_onePiece);
        const QString failure = failureOf(result.outcome);
        // The size check makes sure something follows the prefix rather than the prefix alone.
        if (message.endsWith(QLatin1String(": ")))
            QVERIFY2(failure.startsWith(message) && failure.size() > message.size(), qPrintable(failure));
        else
            QCOMPARE(failure, message);
        // The failing piece is reported as 0 even when it was the token step that failed.
        QCOMPARE(result.failedPiece, 0);
        // A token failure stops before any recognition request; a recognition failure sends
        // exactly one.
        QCOMPARE(m_fake.recognitionRequests().size(), inToken ? 0 : 1);
    }

    void regionMustBeOneHostLabel_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("eastus") << "eastus" << true;
        QTest::newRow("digits") << "westus2" << true;
        QTest::newRow("upper case") << "EastUS" << true;
        // 63 characters is accepted and 64 refused, matching the limit of a single DNS label.
        QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << true;
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << false;
        QTest::newRow("blank inside") << "east us" << false;
        QTest::newRow("blank after") << "eastus " << false;
        // Each rejected row would otherwise change the host the key is sent to, through a dot,
        // path, user info, port or fragment.
        QTest::newRow("another host") << "evil.example" << false;
        QTest::newRow("path") << "evil.example/x?" << false;
        QTest::newRow("user info") << "me@evil.example" << false;
        QTest::newRow("port") << "evil.example:444" << false;
        QTest::newRow("fragment") << "evil.example#" << false;
        QTest::newRow("leading hyphen") << "-eastus" << false;
        QTest::newRow("trailing hyphen") << "eastus-" << false;
        QTest::newRow("non-ASCII") << QStringLiteral("eästus") << false;
    }

    // Whatever the region holds, the key goes to the service's own hosts or nowhere.
    void regionMustBeOneHostLabel()
    {
        QFETCH(QString, region);
        QFETCH(bool, accepted);
        // An empty problem string means the region is accepted; for a rejected one the same string
        // is what recognize reports.
        QCOMPARE(AzureRegionProblem(region).isEmpty(), accepted);
        if (accepted)
            return;
        const AzureRecognition result = recognize(m_onePiece, region);
        QCOMPARE(failureOf(result.outcome), AzureRegionProblem(region));
        // No request at all, to either service, is made for a rejected region.
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void piecesShareOneTokenAndJoinInOrder_data()
    {
        QTest::addColumn<QList<FakeReply>>("answers");
        QTest::addColumn<QString>("text");
        QTest::newRow("all spoken") << QList<FakeReply>{AzureFake::recognized("One."),
                                                        AzureFake::recognized("Two."),
                                                        AzureFake::recognized("Three.")}
                                    << "One. Two. Three.";
        QTest::newRow("silent middle")
            << QList<FakeReply>{AzureFake::recognized("One."), AzureFake::silence("NoMatch"),
                                AzureFake::recognized("Three.")}
            << "One. Three.";
        // An empty transcript is dropped from the join, so no double space appears between "One."
        // and "Three.".
        QTest::newRow("empty middle")
            << QList<FakeReply>{AzureFake::recognized("One."), AzureFake::recognized(""),
                                AzureFake::recognized("Three.")}
            << "One. Three.";
    }

    void piecesShareOneTokenAndJoinInOrder()
    {
        QFETCH(QList<FakeReply>, answers);
        QFETCH(QString, text);
        m_fake.queueAnswers(answers);
        const AzureRecognition result = recognize(m_threePieces);
        // Pieces are joined with single spaces in piece order, whatever the lengths of the bodies.
        QCOMPARE(transcriptOf(result.outcome), text);
        // All three pieces share one token, fetched once.
        QCOMPARE(m_fake.tokenRequests().size(), 1);
        const QList<FakeRequest> sent = m_fake.recognitionRequests();
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].header("Authorization"), "Bearer " + m_fake.issuedTokens().constFirst());
            QCOMPARE(sent[i].body, ReadFileBytes(m_threePieces[i].path));
        }
    }

    void allSilentIsNoSpeechWithTheLastAnswer()
    {
        m_fake.queueAnswers({AzureFake::silence("NoMatch"), AzureFake::silence("NoMatch"),
                             AzureFake::silence("BabbleTimeout")});
        const AzureRecognition result = recognize(m_threePieces);
        QVERIFY(std::holds_alternative<NoSpeech>(result.outcome));
        // When every piece is silent the answer kept is the last piece's body, here the
        // BabbleTimeout one, not the first.
        QCOMPARE(result.answer, QString::fromUtf8(AzureFake::silence("BabbleTimeout").body));
    }

    void aFailingPieceKeepsWhatCameBefore_data()
    {
        QTest::addColumn<FakeReply>("second");
        // An empty failure column means the second piece is refused rather than failed.
        QTest::addColumn<QString>("failure"); // empty: a refusal with the answer
        QTest::newRow("503") << withStatus(503) << "HTTP/1.1 503 Service Unavailable";
        QTest::newRow("refused") << FakeReply::text(400, "Bad audio.") << "";
        QTest::newRow("dropped") << AzureFake::dropped() << "REST request failed: ";
    }

    void aFailingPieceKeepsWhatCameBefore()
    {
        QFETCH(FakeReply, second);
        QFETCH(QString, failure);
        // "Never." is queued but never asked for, since work stops at the failing second piece.
        m_fake.queueAnswers({AzureFake::recognized("One."), second, AzureFake::recognized("Never.")});
        const AzureRecognition result = recognize(m_threePieces);
        // Text from pieces before the failure is kept, failedPiece counts from zero, and only two
        // recognition requests are sent.
        QCOMPARE(result.recognized, QStringLiteral("One."));
        QCOMPARE(result.failedPiece, 1);
        QCOMPARE(m_fake.recognitionRequests().size(), 2);
        if (failure.isEmpty()) {
            QVERIFY(std::holds_alternative<ServiceRefused>(result.outcome));
            QCOMPARE(result.answer, QStringLiteral("Bad audio."));
        } else {
            QVERIFY(failureOf(result.outcome).startsWith(failure));
        }
    }

    void progressCoversEveryPiece()
    {
        // The lock guards the list in case the callback runs on a thread other than the test's.
        std::mutex mutex;
        QList<HttpProgress> reports;
        const HttpProgressCallback progress = [&](const HttpProgress &step) {
            std::lock_guard lock(mutex);
            reports.append(step);
        };
        recognize(m_threePieces, QStringLiteral("eastus"), progress);

        // The total is the sum of all three file sizes, so progress must span the whole job rather
        // than restart for each piece.
        qint64 total = 0;
        for (const AudioPiece &piece : m_threePieces)
            total += ReadFileBytes(piece.path).size();
        QVERIFY(!reports.isEmpty());
        qint64 last = 0;
        for (const HttpProgress &step : reports) {
            QCOMPARE(step.uploadTotal, total);
            // Uploaded bytes never go backwards across pieces and must end exactly at the total.
            QVERIFY(step.uploaded >= last);
            last = step.uploaded;
        }
        QCOMPARE(last, total);
    }
};

// Runs the tests with a core application and no GUI; the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(AzureRequestTest)
#include "tst_azurerequest.moc"
