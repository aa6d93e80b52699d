/*
 * Drives SendOpenAITranscription against HttpsFake, a local fake server whose routes answer by
 * method and path. The tests check the multipart request it records and how each answer becomes a
 * TranscriptionOutcome. ParseOpenAITemperature is tested on its own as a pure function of the
 * typed text. request() runs one exchange as the job of m_control and blocks until it ends,
 * letting HttpError from a missing file or a stop escape as an exception. init only clears the
 * recorded requests, so each test sets the route it needs before sending.
 */
#include "jobs/jobcontrol.h"
#include "support/httpsfake.h"
#include "support/testfiles.h"
#include "support/waitforjob.h"
#include "transcription/openairequest.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace {

// The one path every route here listens on; the host is checked through the Host header.
const QByteArray TranscriptionPath = QByteArrayLiteral("/v1/audio/transcriptions");

} // namespace

class OpenAIRequestTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    HttpsFake m_fake;

    JobControl m_control;

    // One exchange as the job of m_control, waited for here.
    TranscriptionOutcome request(const OpenAITranscriptionInput &input)
    {
        JobControl::Scope job(m_control);
        return WaitForJob(SendOpenAITranscription(m_fake.clientOptions(), input, m_control));
    }

    // Any other outcome yields a marker string, so QCOMPARE reports a readable mismatch instead of
    // std::get throwing.
    static QString transcriptOf(const TranscriptionOutcome &outcome)
    {
        const auto *transcript = std::get_if<Transcript>(&outcome);
        return transcript ? transcript->text : QStringLiteral("<no transcript>");
    }

private Q_SLOTS:
    void init() { m_fake.clearRequests(); }

    // The text is trimmed first, and empty or blank input is valid with nothing to send. One comma
    // is accepted as the decimal separator, but a second separator of either kind is not. Values
    // must lie from 0 to 1 inclusive. The sent form is normalised, so " 1,0 " becomes "1" and
    // "0,5" becomes "0.5". Words and "nan" are rejected.
    void temperature_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sent");
        QTest::newRow("default") << "0.1" << true << "0.1";
        QTest::newRow("zero") << "0" << true << "0";
        QTest::newRow("one") << "1" << true << "1";
        QTest::newRow("blanks around") << " 0.5 " << true << "0.5";
        QTest::newRow("above one") << "1.01" << false << "";
        QTest::newRow("negative") << "-0.1" << false << "";
        QTest::newRow("decimal comma") << "0,5" << true << "0.5";
        QTest::newRow("decimal comma, blanks around") << " 1,0 " << true << "1";
        QTest::newRow("two commas") << "0,1,2" << false << "";
        QTest::newRow("comma and point") << "0,1.2" << false << "";
        QTest::newRow("comma above one") << "1,5" << false << "";
        QTest::newRow("empty: none sent") << "" << true << "";
        QTest::newRow("blanks only: none sent") << "  " << true << "";
        QTest::newRow("words") << "warm" << false << "";
        QTest::newRow("not a number") << "nan" << false << "";
    }

    void temperature()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, sent);
        const std::optional<QString> parsed = ParseOpenAITemperature(text);
        QCOMPARE(parsed.has_value(), valid);
        // The value is dereferenced only when the row expects one, so invalid rows never touch an
        // empty optional.
        if (valid)
            QCOMPARE(*parsed, sent);
    }

    // The parts go in the order model, file, language, temperature, and language is left out when
    // empty. The file's type follows its extension. Flac has no type of its own, so it gets
    // application/octet-stream from the request builder.
    void requestCarriesKeyPartsAndFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("expectedType");
        QTest::addColumn<QList<QByteArray>>("expectedParts");
        const QList<QByteArray> withLanguage{"model", "file", "language", "temperature"};
        const QList<QByteArray> detected{"model", "file", "temperature"};
        QTest::newRow("mp3 with language") << "talk.mp3"
                                           << "en" << QByteArray("audio/mpeg") << withLanguage;
        QTest::newRow("m4a detected") << "talk.m4a"
                                      << "" << QByteArray("audio/mp4") << detected;
        QTest::newRow("wav") << "Ses kaydı.wav"
                             << "tr" << QByteArray("audio/wav") << withLanguage;
        QTest::newRow("flac gets the builder's type")
            << "talk.flac"
            << "de" << QByteArray("application/octet-stream") << withLanguage;
    }

    void requestCarriesKeyPartsAndFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, language);
        QFETCH(QByteArray, expectedType);
        QFETCH(QList<QByteArray>, expectedParts);

        QByteArray audio;
        // Varying bytes make a truncated or altered file part fail the comparison; 70 000 bytes is
        // above 65 536.
        for (int i = 0; i < 70'000; ++i)
            audio.append(char(i * 7));
        const QString path = m_folder.filePath(fileName);
        QVERIFY(WriteFileBytes(path, audio));
        m_fake.route("POST", TranscriptionPath,
                     [](const FakeRequest &) { return FakeReply::json(200, R"({"text":"Merhaba dünya"})"); });

        // The input fields are key, temperature, file path and language. The key's trailing blank
        // must survive into the Bearer header, untrimmed.
        QCOMPARE(transcriptOf(request({QStringLiteral("sk-test "), QStringLiteral("0.2"), path, language})),
                 QStringLiteral("Merhaba dünya"));

        const FakeRequest sent = m_fake.lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, TranscriptionPath);
        QCOMPARE(sent.header("Host"), QByteArray("api.openai.com"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-test "));
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(sent.partNames(), expectedParts);
        QCOMPARE(sent.parts[0].data, QByteArray("whisper-1"));
        // The file part's name is the bare file name in UTF-8, without its folder.
        QCOMPARE(sent.parts[1].fileName, fileName.toUtf8());
        QCOMPARE(sent.parts[1].contentType, expectedType);
        QCOMPARE(sent.parts[1].data, audio);
        if (!language.isEmpty())
            QCOMPARE(sent.parts[2].data, language.toUtf8());
        // Temperature is checked as the last part, whether or not a language part comes before it.
        QCOMPARE(sent.parts.constLast().data, QByteArray("0.2"));
    }

    // Any status other than 200 gives ServiceRefused with that status and the whole body, JSON or
    // not. A 200 body that is not a JSON object, or whose "text" is missing or not a string, gives
    // RequestFailed with a fixed message. Otherwise "text" is returned exactly, blanks included.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("transcript"); // the text of a Transcript outcome
        QTest::addColumn<QString>("failure");    // the message of a RequestFailed outcome
        const QByteArray unauthorized =
            R"({"error":{"message":"Incorrect API key provided: kk.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})";
        const QByteArray tooLarge =
            R"j({"error":{"message":"Maximum content size limit (26214400) exceeded (26306794 bytes read)","type":"server_error","param":null,"code":null}})j";
        QTest::newRow("text") << 200 << QByteArray(R"({"text": "Hello.\nWorld", "usage": {"seconds": 9}})")
                              << "Hello.\nWorld"
                              << "";
        QTest::newRow("blanks are returned as they are")
            << 200 << QByteArray(R"({"text":"  \n "})") << "  \n "
            << "";
        QTest::newRow("escapes decoded")
            << 200 << QByteArray("{\"text\":\"a \\\"q\\\" \\u00e9\"}") << "a \"q\" é"
            << "";
        // Refusals carry the status and the whole body.
        QTest::newRow("401") << 401 << unauthorized << ""
                             << "";
        QTest::newRow("400") << 400 << QByteArray(R"({"error":{"message":"Invalid file format."}})") << ""
                             << "";
        QTest::newRow("413") << 413 << tooLarge << ""
                             << "";
        QTest::newRow("500 with plain text") << 500 << QByteArray("upstream failed") << ""
                                             << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << ""
                                  << "The service's answer is not a JSON object.";
        QTest::newRow("JSON without text") << 200 << QByteArray(R"({"transcript":"x"})") << ""
                                           << "The service's answer holds no \"text\".";
        QTest::newRow("text not a string") << 200 << QByteArray(R"({"text":5})") << ""
                                           << "The service's answer holds no \"text\".";
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, transcript);
        QFETCH(QString, failure);
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath,
                     [status, body](const FakeRequest &) { return FakeReply::json(status, body); });

        // An empty temperature means no temperature part is sent.
        const TranscriptionOutcome outcome = request({QStringLiteral("k"), {}, path, QStringLiteral("en")});
        // The status is tested first because refusal rows leave both transcript and failure empty.
        if (status != 200) {
            const auto *refused = std::get_if<ServiceRefused>(&outcome);
            QVERIFY(refused);
            QCOMPARE(refused->status, status);
            QCOMPARE(refused->body, QString::fromUtf8(body));
        } else if (!failure.isEmpty()) {
            const auto *failed = std::get_if<RequestFailed>(&outcome);
            QVERIFY(failed);
            QCOMPARE(failed->message, failure);
        } else {
            QCOMPARE(transcriptOf(outcome), transcript);
        }
    }

    void droppedConnectionIsAFailure()
    {
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath, [](const FakeRequest &) {
            // A default reply whose only setting is to drop the connection before answering.
            FakeReply reply;
            reply.drop = FakeReply::Drop::BeforeReply;
            return reply;
        });
        const TranscriptionOutcome outcome = request({QStringLiteral("k"), {}, path, {}});
        const auto *failed = std::get_if<RequestFailed>(&outcome);
        QVERIFY(failed);
        QVERIFY(!failed->message.isEmpty());
    }

    // A missing file throws HttpError of kind File out of request(), and the fake records no
    // request.
    void unreadableFileGoesToTheJob()
    {
        try {
            request({QStringLiteral("k"), {}, m_folder.filePath(QStringLiteral("gone.mp3")), {}});
            QFAIL("an unreadable file must be thrown");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpError::Kind::File);
        }
        QCOMPARE(m_fake.requestCount(), 0);
    }

    // The answer is held for 60 seconds while a 20 ms ticker stops m_control. The exchange must
    // then end with HttpError of kind Cancelled instead of waiting out the delay. A count above
    // zero shows the thread kept handling events while request() blocked.
    void stopEndsASlowAnswerAtOnce()
    {
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath, [](const FakeRequest &) {
            FakeReply reply = FakeReply::json(200, R"({"text":"late"})");
            reply.delayMs = 60'000;
            return reply;
        });
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            // Stopping only once the fake has the request makes the cancel land while the answer
            // is awaited, not before sending.
            if (m_fake.requestCount() > 0)
                m_control.stop();
        });
        ticker.start(20);
        try {
            request({QStringLiteral("k"), {}, path, {}});
            QFAIL("a stopped exchange must be thrown");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpError::Kind::Cancelled);
        }
        QVERIFY2(ticks > 0, "the calling thread kept handling its events");
    }
};

QTEST_GUILESS_MAIN(OpenAIRequestTest)
#include "tst_openairequest.moc"
