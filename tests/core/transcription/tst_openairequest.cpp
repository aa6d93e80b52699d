#include "support/httpsfake.h"
#include "support/gui/messageboxrecorder.h"
#include "support/testfiles.h"
#include "transcription/openaiengine.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray TranscriptionPath = QByteArrayLiteral("/v1/audio/transcriptions");

} // namespace

class OpenAIRequestTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    HttpsFake m_fake;

    QString request(const OpenAITranscriptionInput &input, const CancelToken &cancel = CancelToken())
    {
        return RequestOpenAITranscription(m_fake.clientOptions(), input, cancel, {});
    }

private Q_SLOTS:
    void init() { m_fake.clearRequests(); }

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
        QTest::newRow("comma") << "0,5" << false << "";
        QTest::newRow("empty") << "" << false << "";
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
        if (valid)
            QCOMPARE(*parsed, sent);
    }

    void requestCarriesKeyPartsAndFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("expectedType");
        QTest::addColumn<QList<QByteArray>>("expectedParts");
        const QList<QByteArray> withLanguage{"model", "file", "language", "temperature"};
        const QList<QByteArray> detected{"model", "file", "temperature"};
        QTest::newRow("mp3 with language") << "talk.mp3" << "en" << QByteArray("audio/mpeg") << withLanguage;
        QTest::newRow("m4a detected") << "talk.m4a" << "" << QByteArray("audio/mp4") << detected;
        QTest::newRow("wav") << "Ses kaydı.wav" << "tr" << QByteArray("audio/wav") << withLanguage;
        QTest::newRow("flac gets the builder's type")
            << "talk.flac" << "de" << QByteArray("application/octet-stream") << withLanguage;
    }

    void requestCarriesKeyPartsAndFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, language);
        QFETCH(QByteArray, expectedType);
        QFETCH(QList<QByteArray>, expectedParts);

        QByteArray audio;
        for (int i = 0; i < 70'000; ++i)
            audio.append(char(i * 7));
        const QString path = m_folder.filePath(fileName);
        QVERIFY(WriteFileBytes(path, audio));
        m_fake.route("POST", TranscriptionPath,
                     [](const FakeRequest &) { return FakeReply::json(200, R"({"text":"Merhaba dünya"})"); });

        MessageBoxRecorder boxes;
        QCOMPARE(request({QStringLiteral("sk-test "), QStringLiteral("0.2"), path, language}),
                 QStringLiteral("Merhaba dünya"));
        QCOMPARE(boxes.count(), 0);

        const FakeRequest sent = m_fake.lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, TranscriptionPath);
        QCOMPARE(sent.header("Host"), QByteArray("api.openai.com"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-test "));
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(sent.partNames(), expectedParts);
        QCOMPARE(sent.parts[0].data, QByteArray("whisper-1"));
        QCOMPARE(sent.parts[1].fileName, fileName.toUtf8());
        QCOMPARE(sent.parts[1].contentType, expectedType);
        QCOMPARE(sent.parts[1].data, audio);
        if (!language.isEmpty())
            QCOMPARE(sent.parts[2].data, language.toUtf8());
        QCOMPARE(sent.parts.constLast().data, QByteArray("0.2"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("boxText"); // empty: no box
        const QByteArray unauthorized =
            R"({"error":{"message":"Incorrect API key provided: kk.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})";
        const QByteArray tooLarge =
            R"j({"error":{"message":"Maximum content size limit (26214400) exceeded (26306794 bytes read)","type":"server_error","param":null,"code":null}})j";
        QTest::newRow("text") << 200 << QByteArray(R"({"text": "Hello.\nWorld", "usage": {"seconds": 9}})")
                              << "Hello.\nWorld" << "";
        QTest::newRow("blanks are returned as they are") << 200 << QByteArray(R"({"text":"  \n "})") << "  \n " << "";
        QTest::newRow("escapes decoded") << 200 << QByteArray("{\"text\":\"a \\\"q\\\" \\u00e9\"}") << "a \"q\" é" << "";
        QTest::newRow("401 shows the body") << 401 << unauthorized << "" << QString::fromUtf8(unauthorized);
        QTest::newRow("400") << 400 << QByteArray(R"({"error":{"message":"Invalid file format."}})") << ""
                             << R"({"error":{"message":"Invalid file format."}})";
        QTest::newRow("413") << 413 << tooLarge << "" << QString::fromUtf8(tooLarge);
        QTest::newRow("500 with plain text") << 500 << QByteArray("upstream failed") << "" << "upstream failed";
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
        QFETCH(QString, boxText);
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath,
                     [status, body](const FakeRequest &) { return FakeReply::json(status, body); });

        MessageBoxRecorder boxes;
        QCOMPARE(request({QStringLiteral("k"), {}, path, QStringLiteral("en")}), transcript);
        if (boxText.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
            return;
        }
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, boxText);
        QCOMPARE(boxes.last().title, QStringLiteral("ERROR"));
        QCOMPARE(boxes.last().kind, DialogKind::Error);
    }

    void droppedConnectionShowsTheTransportError()
    {
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath, [](const FakeRequest &) {
            FakeReply reply;
            reply.drop = FakeReply::Drop::BeforeReply;
            return reply;
        });
        MessageBoxRecorder boxes;
        QCOMPARE(request({QStringLiteral("k"), {}, path, {}}), QString());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("ERROR"));
        QVERIFY(!boxes.last().text.isEmpty());
    }

    void unreadableFileGoesToTheJob()
    {
        MessageBoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 request({QStringLiteral("k"), {}, m_folder.filePath(QStringLiteral("gone.mp3")), {}}));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void stopEndsASlowAnswerAtOnce()
    {
        const QString path = m_folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(WriteFileBytes(path, QByteArray(1000, 'a')));
        m_fake.route("POST", TranscriptionPath, [](const FakeRequest &) {
            FakeReply reply = FakeReply::json(200, R"({"text":"late"})");
            reply.delayMs = 60'000;
            return reply;
        });
        CancelToken cancel;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (m_fake.requestCount() > 0)
                cancel.cancel();
        });
        ticker.start(20);
        MessageBoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(JobStopped, request({QStringLiteral("k"), {}, path, {}}, cancel));
        QVERIFY2(ticks > 0, "the calling thread kept handling its events");
        QCOMPARE(boxes.count(), 0);
    }
};

QTEST_MAIN(OpenAIRequestTest)
#include "tst_openairequest.moc"
