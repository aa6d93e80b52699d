/*
 * Tests SendDeepgramTranscription against DeepgramFake, a fake server that records each request
 * and replies with the answer set for it. request() opens a JobControl scope and waits for the
 * task; requestWithAnswer sets a reply and sends the small file written in initTestCase. The
 * checks cover the exact request on the wire, which model each listed language goes to, how
 * answers read as Transcript, ServiceRefused or RequestFailed, and how an unreadable file and a
 * stop are thrown as HttpError. Recorded requests are cleared before each test so counts and
 * lastRequest refer to that test alone.
 */
#include "app/languagelists.h"
#include "jobs/jobcontrol.h"
#include "support/deepgramfake.h"
#include "support/testfiles.h"
#include "support/waitforjob.h"
#include "transcription/deepgramrequest.h"
#include "transcription/fileops.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Registers FakeReply so it can be a column type in the data tables below.
Q_DECLARE_METATYPE(FakeReply)

class DeepgramRequestTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    DeepgramFake m_fake;
    JobControl m_control;
    QString m_audio; // a small file that any request may send

    // The Scope lives until WaitForJob returns, so the exchange runs under m_control;
    // stopEndsASlowAnswerAtOnce relies on this to stop it.
    TranscriptionOutcome request(const DeepgramTranscriptionInput &input)
    {
        JobControl::Scope job(m_control);
        return WaitForJob(SendDeepgramTranscription(m_fake.clientOptions(), input, m_control));
    }

    TranscriptionOutcome requestWithAnswer(const FakeReply &reply)
    {
        m_fake.answer(reply);
        // Sends key "k", the shared small file and en-US, so only the reply varies between rows.
        return request({QStringLiteral("k"), m_audio, QStringLiteral("en-US")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_audio = m_folder.filePath(QStringLiteral("a.mp3"));
        // 1000 bytes of 'a' are enough, since tests using this file only look at how answers are
        // read.
        QVERIFY(WriteFileBytes(m_audio, QByteArray(1000, 'a')));
    }

    // Only the recorded requests are cleared, so requestCount and lastRequest count from the start
    // of each test.
    void init() { m_fake.server().clearRequests(); }

    // ---- what goes on the wire

    void requestCarriesTheFileAsItIs_data()
    {
        QTest::addColumn<QString>("fileName");
        // The content type comes from the extension regardless of case, and flac and ogg get no
        // header at all.
        QTest::addColumn<QByteArray>("contentType"); // null: no Content-Type header at all
        QTest::newRow("mp3") << "talk.mp3" << QByteArray("audio/mpeg");
        QTest::newRow("wav, name not ASCII") << "Ses kaydı.wav" << QByteArray("audio/wav");
        QTest::newRow("m4a") << "voice.m4a" << QByteArray("audio/mp4");
        QTest::newRow("webm in capitals") << "CLIP.WEBM" << QByteArray("video/webm");
        QTest::newRow("flac has no type") << "talk.flac" << QByteArray();
        QTest::newRow("ogg has no type") << "talk.ogg" << QByteArray();
    }

    void requestCarriesTheFileAsItIs()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentType);
        QByteArray audio;
        for (int i = 0; i < 300'000; ++i)
            audio.append(char(i * 13 + i / 256)); // every byte value, no repeating block
        const QString path = m_folder.filePath(fileName);
        QVERIFY(WriteFileBytes(path, audio));

        m_fake.answer(DeepgramFake::transcript("Sent."));
        const TranscriptionOutcome outcome =
            request({QStringLiteral(" dg key "), path, QStringLiteral("en-GB")});
        QVERIFY(std::holds_alternative<Transcript>(outcome));

        const FakeRequest sent = m_fake.server().lastRequest();
        QVERIFY(sent.overTls);
        QCOMPARE(sent.method, QByteArray("POST"));
        // An HTTP/1.0 request with Content-Length and no Transfer-Encoding means the body is sent
        // whole with its length declared, not chunked.
        QCOMPARE(sent.version, QByteArray("HTTP/1.0"));
        QCOMPARE(sent.header("Host"), QByteArray("api.deepgram.com"));
        QCOMPARE(sent.path, DeepgramFake::ListenPath);
        // Parameter order is fixed: smart_format, then model, then language.
        QCOMPARE(sent.query, QByteArray("smart_format=true&model=nova-3&language=en-GB"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Token  dg key "));
        QCOMPARE(sent.header("Content-Type"), contentType);
        // QByteArray treats null and empty as equal, so this separately checks that the header is
        // absent rather than blank.
        QCOMPARE(sent.header("Content-Type").isNull(), contentType.isNull());
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(audio.size()));
        QVERIFY(sent.header("Transfer-Encoding").isNull());
        QCOMPARE(sent.body, audio);
    }

    void everyListedLanguageGoesToAModelThatServesIt_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("model");
        // Where the newest model does not serve a code, the one that does.
        const QMap<QString, QString> olderModel{
            {QStringLiteral("nb"), QStringLiteral("nova-2")},
            {QStringLiteral("hi-Latn"), QStringLiteral("nova")},
        };
        // Each row is named after a list item, and its code is the one in brackets; codes missing
        // from olderModel expect nova-3.
        const QStringList items = DeepgramLanguageNames();
        // A fixed count makes any change to the language list fail here until the rows are
        // reviewed.
        QCOMPARE(items.size(), 30);
        for (const QString &item : items) {
            const QString code = ExtractBracketCode(item);
            QTest::newRow(qPrintable(item)) << code << olderModel.value(code, QStringLiteral("nova-3"));
        }
    }

    void everyListedLanguageGoesToAModelThatServesIt()
    {
        QFETCH(QString, code);
        QFETCH(QString, model);
        QVERIFY(!code.isEmpty());
        // Checks both the mapping function and that the same model reaches the query actually
        // sent.
        QCOMPARE(DeepgramModelFor(code), model);
        request({QStringLiteral("k"), m_audio, code});
        QCOMPARE(m_fake.server().lastRequest().query,
                 QByteArray("smart_format=true&model=" + model.toUtf8() + "&language=" + code.toUtf8()));
    }

    void noLanguageSendsNone()
    {
        // An empty language leaves out the language parameter but still names the default model.
        request({QStringLiteral("k"), m_audio, QString()});
        QCOMPARE(m_fake.server().lastRequest().query, QByteArray("smart_format=true&model=nova-3"));
    }

    // ---- how answers read

    void successfulAnswersGiveTheFirstTranscript_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("transcript");
        using Layout = DeepgramFake::Layout;
        QTest::newRow("compact") << DeepgramFake::transcript("Hello world.") << "Hello world.";
        QTest::newRow("pretty") << DeepgramFake::transcript("Hello world.", Layout::Pretty) << "Hello world.";
        QTest::newRow("results first, transcript last")
            << DeepgramFake::transcript("Hello world.", Layout::ResultsFirst) << "Hello world.";
        QTest::newRow("escapes decoded")
            << DeepgramFake::transcript(R"(She said \"caf\u00e9\" \\ then\nleft.)", Layout::Pretty)
            << "She said \"café\" \\ then\nleft.";
        QTest::newRow("UTF-8 with charset")
            << DeepgramFake::transcripts({{"Grüße aus 東京"}}, Layout::Compact,
                                         "application/json; charset=utf-8")
            << "Grüße aus 東京";
        QTest::newRow("UTF-8 without charset")
            << DeepgramFake::transcripts({{"Grüße aus 東京"}}, Layout::Compact, "application/json")
            << "Grüße aus 東京";
        QTest::newRow("Latin-1 named as such")
            << DeepgramFake::transcripts({{"Gr\xfc\xdf"
                                           "e"}},
                                         Layout::Compact, "application/json; charset=iso-8859-1")
            << "Grüße";
        // Only the first alternative of the first channel counts; later guesses and channels are
        // ignored.
        QTest::newRow("first channel, first alternative")
            << DeepgramFake::transcripts({{"first", "second guess"}, {"other channel"}}, Layout::Pretty)
            << "first";
        // Escaped blanks are decoded and kept untrimmed in the transcript.
        QTest::newRow("blanks kept for the window to trim")
            << DeepgramFake::transcript(" \\n Hi \\t") << " \n Hi \t";
        // None of these holds a transcript: the window reports an invalid answer.
        QTest::newRow("silence") << DeepgramFake::silence() << "";
        // No fallback to a later alternative happens even when it has a transcript.
        QTest::newRow("first alternative without transcript")
            << FakeReply::json(200, R"({"results":{"channels":[{"alternatives":[{"confidence":1},)"
                                    R"({"transcript":"later"}]}]}})")
            << "";
        QTest::newRow("no channels") << FakeReply::json(200, R"({"results":{"channels":[]}})") << "";
        QTest::newRow("transcript not a string")
            << FakeReply::json(200, R"({"results":{"channels":[{"alternatives":[{"transcript":7}]}]}})")
            << "";
        QTest::newRow("not JSON") << FakeReply::text(200, "<html>Maintenance</html>", "text/html") << "";
        QTest::newRow("cut-off JSON")
            << FakeReply::json(200, "{\"results\":{\"channels\":[{\"alternatives\":[{\"transcript\":\"Hel")
            << "";
        QTest::newRow("empty body") << FakeReply::json(200, QByteArray()) << "";
    }

    void successfulAnswersGiveTheFirstTranscript()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, transcript);
        const TranscriptionOutcome outcome = requestWithAnswer(reply);
        const auto *read = std::get_if<Transcript>(&outcome);
        QVERIFY(read);
        QCOMPARE(read->text, transcript);
    }

    void refusalsSayWhatTheServiceSaid_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        // The description is the status line, a newline, then the service's message, or the raw
        // body when no message is found.
        QTest::newRow("401 INVALID_AUTH")
            << DeepgramFake::refusal(401) << 401 << "HTTP/1.1 401 Unauthorized\nInvalid credentials.";
        QTest::newRow("400 bad audio")
            << DeepgramFake::refusal(400) << 400
            << "HTTP/1.1 400 Bad Request\nBad Request: failed to process audio: corrupt or unsupported data";
        QTest::newRow("504 with err_msg")
            << DeepgramFake::refusal(504) << 504 << "HTTP/1.1 504 Gateway Timeout\nProcessing took too long.";
        QTest::newRow("502 HTML page")
            << DeepgramFake::refusal(502) << 502
            << "HTTP/1.1 502 Bad Gateway\n<html><body><h1>502 Bad Gateway</h1></body></html>";
        // With an empty body only the status line is given, with no trailing newline.
        QTest::newRow("503 without body")
            << DeepgramFake::refusal(503) << 503 << "HTTP/1.1 503 Service Unavailable";
        QTest::newRow("500 plain text")
            << DeepgramFake::refusal(500) << 500 << "HTTP/1.1 500 Internal Server Error\nInternal error";
        QTest::newRow("JSON without err_msg") << FakeReply::json(422, R"({"err_code":"X"})") << 422
                                              << "HTTP/1.1 422 Unprocessable Entity\n{\"err_code\":\"X\"}";
        // Not followed, not even on the same host: the request is not sent twice.
        QTest::newRow("redirect on the same host")
            << DeepgramFake::redirect(307, "https://api.deepgram.com/v2/listen") << 307
            << "HTTP/1.1 307 Temporary Redirect\n<html><body>Moved</body></html>";
        QTest::newRow("redirect elsewhere")
            << DeepgramFake::redirect(301, "https://elsewhere.example/listen") << 301
            << "HTTP/1.1 301 Moved Permanently\n<html><body>Moved</body></html>";
    }

    void refusalsSayWhatTheServiceSaid()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        QFETCH(QString, description);
        const TranscriptionOutcome outcome = requestWithAnswer(reply);
        const auto *refused = std::get_if<ServiceRefused>(&outcome);
        QVERIFY(refused);
        QCOMPARE(refused->status, status);
        QCOMPARE(DescribeDeepgramRefusal(*refused), description);
        // One request only, so no redirect was followed and nothing was resent.
        QCOMPARE(m_fake.server().requestCount(), 1);
    }

    // ---- failures of the exchange

    void droppedConnectionIsAFailure_data()
    {
        QTest::addColumn<int>("when");
        // The drop point is kept as an int in the table and cast back to FakeReply::Drop in the
        // test.
        QTest::newRow("before the answer") << int(FakeReply::Drop::BeforeReply);
        QTest::newRow("halfway through the body") << int(FakeReply::Drop::InBody);
    }

    void droppedConnectionIsAFailure()
    {
        QFETCH(int, when);
        const TranscriptionOutcome outcome = requestWithAnswer(DeepgramFake::dropped(FakeReply::Drop(when)));
        const auto *failed = std::get_if<RequestFailed>(&outcome);
        QVERIFY(failed);
        // Only a non-empty message is required, since the text depends on where the connection
        // broke.
        QVERIFY(!failed->message.isEmpty());
    }

    // A missing file is thrown as an HttpError of kind File, not returned as an outcome, and
    // nothing reaches the server.
    void unreadableFileGoesToTheJob()
    {
        try {
            request(
                {QStringLiteral("k"), m_folder.filePath(QStringLiteral("gone.wav")), QStringLiteral("en")});
            QFAIL("an unreadable file must be thrown");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpError::Kind::File);
        }
        QCOMPARE(m_fake.server().requestCount(), 0);
    }

    void stopEndsASlowAnswerAtOnce()
    {
        FakeReply slow = DeepgramFake::transcript("Too late.");
        // A 60-second delay keeps the answer from arriving first, so reaching the catch shows the
        // stop ended the wait.
        slow.delayMs = 60'000;
        m_fake.answer(slow);
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, this, [this] {
            // Stopping only after the server has counted the request makes the stop land while the
            // answer is awaited, not before sending.
            if (m_fake.server().requestCount() > 0)
                m_control.stop();
        });
        stopper.start(20);
        try {
            request({QStringLiteral("k"), m_audio, QStringLiteral("en")});
            QFAIL("a stopped exchange must be thrown");
        } catch (const HttpError &error) {
            // A stopped exchange is thrown as kind Cancelled rather than reported as a
            // RequestFailed outcome.
            QCOMPARE(error.kind(), HttpError::Kind::Cancelled);
        }
    }
};

QTEST_GUILESS_MAIN(DeepgramRequestTest)
#include "tst_deepgramrequest.moc"
