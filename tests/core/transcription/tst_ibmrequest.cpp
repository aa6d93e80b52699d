/*
 * Drives SendIBMRecognition against IBMFake, a local fake server that records what it receives.
 * The tests check the exact request sent and how each kind of answer becomes a
 * TranscriptionOutcome. Every exchange goes through request(), which opens a JobControl::Scope on
 * the shared m_control and blocks in WaitForJob until the job ends. initTestCase writes one 70
 * 000-byte audio file used by all tests. init clears the recorded requests and resets the answer
 * to silence, so a test that sets no answer of its own gets NoSpeech. Refused schemes and
 * unreadable files are proved harmless by counting the fake's connections and requests.
 */
#include "jobs/jobcontrol.h"
#include "support/ibmfake.h"
#include "support/testfiles.h"
#include "support/waitforjob.h"
#include "transcription/ibmrequest.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// Registering FakeReply, and Reads below, lets them serve as QTest column types.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Sent as the model query value unless a test passes another.
const QString Model = QStringLiteral("en-US_Multimedia");
// The exact RequestFailed message expected for any address whose scheme is not https.
const QString RefusedHttp =
    QStringLiteral("The API URL must begin with https://, so that the API key travels encrypted.");

// The outcome alternative an answers row expects; Refused stands for ServiceRefused.
enum class Reads
{
    Transcript,
    NoSpeech,
    Refused
};

} // namespace

Q_DECLARE_METATYPE(Reads)

class IBMRequestTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_audio; // a small file whose bytes are all different from their neighbours
    // The content of m_audio, kept to compare with the body the fake receives.
    QByteArray m_audioBytes;
    IBMFake m_fake;
    JobControl m_control;

    // Sends m_audio with key "k" unless told otherwise. An HttpError raised by the job passes out
    // of WaitForJob as an exception rather than as an outcome.
    TranscriptionOutcome request(const QString &address, const QString &model = Model,
                                 const QString &key = QStringLiteral("k"))
    {
        JobControl::Scope job(m_control);
        return WaitForJob(
            SendIBMRecognition(m_fake.server().clientOptions(), {address, key, model, m_audio}, m_control));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The byte depends on i, so a body that is cut short, shifted or re-encoded will not
        // compare equal. 70 000 is above 65 536.
        for (int i = 0; i < 70'000; ++i)
            m_audioBytes.append(char(i * 7 + i / 256));
        // A blank and a non-ASCII letter in the name check that the path reaches the file
        // unchanged.
        m_audio = m_folder.filePath(QStringLiteral("Ses kaydı.wav"));
        QVERIFY(WriteFileBytes(m_audio, m_audioBytes));
    }

    void init()
    {
        m_fake.server().clearRequests();
        // Silence is the default answer, so a test that only inspects the sent request expects
        // NoSpeech.
        m_fake.answer(IBMFake::silence());
    }

    // The header names are compared as an exact ordered list, so adding, dropping or reordering a
    // header fails this test.
    void requestCarriesKeyHeadersAndFile()
    {
        QVERIFY(std::holds_alternative<NoSpeech>(
            request(IBMFake::InstanceUrl, Model, QStringLiteral(" Kéy-1 "))));

        const FakeRequest sent = m_fake.server().lastRequest();
        // The request target is the instance path followed by RecognizePath's recognize segment,
        // with the model as the only query item.
        QCOMPARE(sent.requestLine, "POST " + IBMFake::RecognizePath + "?model=en-US_Multimedia HTTP/1.1");
        QVERIFY(sent.overTls);
        QCOMPARE(sent.headerNames(), (QList<QByteArray>{"Host", "User-Agent", "Authorization", "Content-Type",
                                                        "Accept", "Accept-Charset", "Content-Length"}));
        QCOMPARE(sent.header("Host"), QByteArray("api.eu-gb.speech-to-text.watson.cloud.ibm.com"));
        // "apikey: Kéy-1 " in UTF-8: the key goes with its blanks, as typed
        QCOMPARE(sent.header("Authorization"), QByteArray("Basic YXBpa2V5OiBLw6l5LTEg"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(sent.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
        // Content-Length must equal the file's size, and the body must be its bytes unaltered.
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(m_audioBytes.size()));
        QCOMPARE(sent.body, m_audioBytes);
    }

    void addressBecomesTheRequestTarget_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("target");
        const QByteArray london = "api.eu-gb.speech-to-text.watson.cloud.ibm.com";
        const QByteArray recognize = IBMFake::RecognizePath + "?model=en-US_Multimedia";
        const QString bare = IBMFake::InstanceUrl.mid(QStringLiteral("https://").size());
        QTest::newRow("as typed") << IBMFake::InstanceUrl << Model << london << recognize;
        QTest::newRow("blanks and controls before")
            << " \t\x01" + IBMFake::InstanceUrl << Model << london << recognize;
        QTest::newRow("blanks after the model")
            << IBMFake::InstanceUrl << Model + " \t" << london << recognize;
        QTest::newRow("no scheme gets https") << bare << Model << london << recognize;
        QTest::newRow("trailing slash gives two")
            << IBMFake::InstanceUrl + "/" << Model << london
            << QByteArray("/instances/7f3c2a9e-test//v1/recognize?model=en-US_Multimedia");
        // only the whole address's ends are trimmed; a blank before the version segment is encoded
        QTest::newRow("blank at the address's end")
            << IBMFake::InstanceUrl + " " << Model << london
            << QByteArray("/instances/7f3c2a9e-test%20/v1/recognize?model=en-US_Multimedia");
        QTest::newRow("other location and model")
            << "https://api.us-south.speech-to-text.watson.cloud.ibm.com/instances/abc"
            << "pt-BR_Telephony" << QByteArray("api.us-south.speech-to-text.watson.cloud.ibm.com")
            << QByteArray("/instances/abc/v1/recognize?model=pt-BR_Telephony");
    }

    void addressBecomesTheRequestTarget()
    {
        QFETCH(QString, address);
        QFETCH(QString, model);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, target);
        // The outcome is ignored; only what the fake received matters. A request count of 1 shows
        // nothing was retried.
        request(address, model);
        QCOMPARE(m_fake.server().requestCount(), 1);
        const FakeRequest sent = m_fake.server().lastRequest();
        QVERIFY(sent.overTls);
        QCOMPARE(sent.header("Host"), host);
        QCOMPARE(sent.target, target);
    }

    // The scheme is checked without regard to letter case and after leading blanks are dropped.
    // Every scheme other than https is refused, not only http.
    void keyNeverGoesOverPlainHttp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("http") << "http://api.eu-gb.speech-to-text.watson.cloud.ibm.com/instances/x";
        QTest::newRow("http in capitals")
            << "  HTTP://api.eu-gb.speech-to-text.watson.cloud.ibm.com/instances/x";
        QTest::newRow("another scheme") << "ftp://api.eu-gb.speech-to-text.watson.cloud.ibm.com/instances/x";
    }

    void keyNeverGoesOverPlainHttp()
    {
        QFETCH(QString, address);
        const int connectionsBefore = m_fake.server().connectionCount();
        const TranscriptionOutcome outcome = request(address);
        const auto *failed = std::get_if<RequestFailed>(&outcome);
        QVERIFY(failed);
        QCOMPARE(failed->message, RefusedHttp);
        // An unchanged connection count proves the refusal happens before any connection is
        // opened, so the key is never sent.
        QCOMPARE(m_fake.server().connectionCount(), connectionsBefore);
    }

    // Each result's alternatives are taken in order, and all transcripts are joined with "\n" and
    // no separator at the end. Each transcript keeps its trailing blank. Pretty, compact and
    // keep-alive-prefixed layouts must read alike. Without a charset the body is read as UTF-8; a
    // named charset is honoured.
    void answers_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<Reads>("reads");
        QTest::addColumn<QString>("transcript"); // a Transcript's text
        QTest::addColumn<QString>("statusLine"); // of a refusal, whose body is the whole answer
        using L = IBMFake::Layout;
        const IBMFake::Results three{{"the first part "}, {"then a second "}, {"and the last "}};
        const QString threeLines = QStringLiteral("the first part \nthen a second \nand the last ");

        QTest::newRow("pretty") << IBMFake::speech({{"several tornadoes touch down "}}) << Reads::Transcript
                                << "several tornadoes touch down "
                                << "";
        QTest::newRow("three results, pretty")
            << IBMFake::speech(three) << Reads::Transcript << threeLines << "";
        QTest::newRow("three results, compact")
            << IBMFake::speech(three, L::Compact) << Reads::Transcript << threeLines << "";
        QTest::newRow("after keep-alive blanks")
            << IBMFake::speech(three, L::AfterKeepAlive) << Reads::Transcript << threeLines << "";
        QTest::newRow("every alternative, in order")
            << IBMFake::speech({{"one ", "won "}, {"two "}}, L::Compact) << Reads::Transcript
            << "one \nwon \ntwo "
            << "";
        QTest::newRow("escapes decoded") << IBMFake::speech({{R"(she said \"caf\u00e9\" \\ then\tleft )"}})
                                         << Reads::Transcript << "she said \"café\" \\ then\tleft "
                                         << "";
        QTest::newRow("UTF-8 without a charset")
            << IBMFake::speech({{"Grüße aus Zürich "}}) << Reads::Transcript << "Grüße aus Zürich "
            << "";
        QTest::newRow("UTF-8 named") << IBMFake::speech({{"İyi günler "}}, L::Pretty,
                                                        "application/json; charset=UTF-8")
                                     << Reads::Transcript << "İyi günler "
                                     << "";
        // The reply is built with UTF-8 text, and then its body is re-encoded to Latin-1. Each "ü"
        // and "ß" becomes one byte, and the result reads as "Grüße " only if the declared charset
        // is used.
        FakeReply latin1 = IBMFake::speech({{"Grüße "}}, L::Compact, "application/json; charset=ISO-8859-1");
        latin1.body = QStringEncoder(QStringEncoder::Latin1).encode(QString::fromUtf8(latin1.body));
        QTest::newRow("Latin-1 named") << latin1 << Reads::Transcript << "Grüße "
                                       << "";

        QTest::newRow("silence, pretty") << IBMFake::silence() << Reads::NoSpeech << ""
                                         << "";
        QTest::newRow("silence, compact") << IBMFake::silence(L::Compact) << Reads::NoSpeech << ""
                                          << "";

        QTest::newRow("wrong key") << IBMFake::unauthorized() << Reads::Refused << ""
                                   << "HTTP/1.1 401 Unauthorized";
        QTest::newRow("bad audio") << IBMFake::badRequest(
                                          "Stream was 0 bytes but needs to be at least 100 bytes.")
                                   << Reads::Refused << ""
                                   << "HTTP/1.1 400 Bad Request";
        QTest::newRow("wrong model") << IBMFake::modelNotFound("en-XX_Nothing") << Reads::Refused << ""
                                     << "HTTP/1.1 404 Not Found";
        // A 200 answer whose results hold no alternatives is not taken as silence. It comes back
        // as ServiceRefused with status 200 and the raw body.
        QTest::newRow("results without transcripts")
            << FakeReply::json(200, R"({"results":[{"final":true,"alternatives":[]}]})") << Reads::Refused
            << ""
            << "HTTP/1.1 200 OK";
        // A 200 answer that is not JSON is likewise a refusal, not a failure.
        QTest::newRow("not JSON") << FakeReply::text(200, "<html>gateway page</html>", "text/html")
                                  << Reads::Refused << ""
                                  << "HTTP/1.1 200 OK";
        QTest::newRow("500") << IBMFake::serverError(500) << Reads::Refused << ""
                             << "HTTP/1.1 500 Internal Server Error";
        // The body of a silence answer with status 503 shows that the status decides before the
        // body is read.
        FakeReply unavailable = IBMFake::silence();
        unavailable.status = 503;
        QTest::newRow("503 is an error whatever it holds") << unavailable << Reads::Refused << ""
                                                           << "HTTP/1.1 503 Service Unavailable";
    }

    void answers()
    {
        QFETCH(FakeReply, reply);
        QFETCH(Reads, reads);
        QFETCH(QString, transcript);
        QFETCH(QString, statusLine);
        m_fake.answer(reply);
        const TranscriptionOutcome outcome = request(IBMFake::InstanceUrl);
        switch (reads) {
        case Reads::Transcript:
            QVERIFY(std::holds_alternative<Transcript>(outcome));
            QCOMPARE(std::get<Transcript>(outcome).text, transcript);
            break;
        case Reads::NoSpeech:
            QVERIFY(std::holds_alternative<NoSpeech>(outcome));
            break;
        case Reads::Refused: {
            const auto *refused = std::get_if<ServiceRefused>(&outcome);
            QVERIFY(refused);
            QCOMPARE(refused->status, reply.status);
            QCOMPARE(refused->statusLine, statusLine);
            // The refusal carries the whole body, which the test compares with the raw reply bytes
            // read as UTF-8.
            QCOMPARE(refused->body, QString::fromUtf8(reply.body));
            break;
        }
        }
    }

    // Losing the connection before the status line or partway through the body must give
    // RequestFailed with a message, never a transcript or refusal.
    void droppedConnectionIsAFailure_data()
    {
        QTest::addColumn<FakeReply::Drop>("when");
        QTest::newRow("before the answer") << FakeReply::Drop::BeforeReply;
        QTest::newRow("in the answer") << FakeReply::Drop::InBody;
    }

    void droppedConnectionIsAFailure()
    {
        QFETCH(FakeReply::Drop, when);
        m_fake.answer(IBMFake::dropped(when));
        const TranscriptionOutcome outcome = request(IBMFake::InstanceUrl);
        const auto *failed = std::get_if<RequestFailed>(&outcome);
        QVERIFY(failed);
        QVERIFY(!failed->message.isEmpty());
    }

    // A redirect is followed only when its Location has the same host as the original address.
    // Then the repeated request carries the same Authorization and audio. A Location on another
    // host ends in RequestFailed mentioning "another host", and only the first request reaches the
    // fake.
    void redirectsStayOnTheInstancesHost_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same host") << "https://api.eu-gb.speech-to-text.watson.cloud.ibm.com" +
                                          IBMFake::RecognizePath + "?model=en-US_Multimedia"
                                   << true;
        QTest::newRow("another host")
            << QByteArray("https://api.us-south.speech-to-text.watson.cloud.ibm.com/"
                          "instances/moved/v1/recognize?model=en-US_Multimedia")
            << false;
    }

    void redirectsStayOnTheInstancesHost()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        // Only the old path answers with the redirect; the request to RecognizePath gets the
        // answer set on the next line.
        m_fake.server().route("POST", "/instances/old/v1/recognize", [location](const FakeRequest &) {
            // 308 requires the method and body to be kept, so the follow-up must again POST the
            // whole audio.
            FakeReply reply = FakeReply::text(308, {}, {});
            reply.headers.append({"Location", location});
            return reply;
        });
        m_fake.answer(IBMFake::speech({{"arrived "}}));

        const TranscriptionOutcome outcome =
            request(QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/instances/old"));
        if (followed) {
            QVERIFY(std::holds_alternative<Transcript>(outcome));
            QCOMPARE(std::get<Transcript>(outcome).text, QStringLiteral("arrived "));
            QCOMPARE(m_fake.server().requestCount(), 2);
            const FakeRequest again = m_fake.server().lastRequest();
            QCOMPARE(again.path, IBMFake::RecognizePath);
            QCOMPARE(again.header("Authorization"), QByteArray("Basic YXBpa2V5Oms=")); // apikey:k
            QCOMPARE(again.body, m_audioBytes);
        } else {
            const auto *failed = std::get_if<RequestFailed>(&outcome);
            QVERIFY(failed);
            QVERIFY2(failed->message.contains(QStringLiteral("another host")), qPrintable(failed->message));
            QCOMPARE(m_fake.server().requestCount(), 1);
        }
    }

    // A missing audio file is not turned into an outcome. The job raises HttpError of kind File,
    // which escapes WaitForJob, and no request is sent.
    void unreadableFileGoesToTheJob()
    {
        JobControl::Scope job(m_control);
        const IBMRecognitionInput input{IBMFake::InstanceUrl, QStringLiteral("k"), Model,
                                        m_folder.filePath(QStringLiteral("gone.mp3"))};
        try {
            WaitForJob(SendIBMRecognition(m_fake.server().clientOptions(), input, m_control));
            QFAIL("an unreadable file must be thrown");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpError::Kind::File);
        }
        QCOMPARE(m_fake.server().requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(IBMRequestTest)
#include "tst_ibmrequest.moc"
