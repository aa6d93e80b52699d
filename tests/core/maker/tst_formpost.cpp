/*
 * Checks posting form fields to the server through a MakerFake that answers for both the https and
 * the plain http scheme and records each request. EncodeFormFields builds the urlencoded body,
 * with a different rule per transport for lines without a name. PostFormFields sends it once
 * within a time limit and returns the decoded answer or throws HttpError. PostToMakerWithFallback
 * is a coroutine run here with QCoro::waitFor; it tries https first and plain http only when https
 * fails to deliver. Each test sets the fake's answers before the call and inspects the recorded
 * request afterwards.
 */
#include "app/endpoints.h"
#include "jobs/jobcontrol.h"
#include "maker/formpost.h"
#include "maker/makerexchange.h"
#include "support/makerfake.h"

#include <QtTest>
#include <qcoro/qcorotask.h>

// Registers FakeReply with the meta-type system so a QTest data column can hold it.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// The one path every test posts to; the fake is given its answers per scheme on this path.
const QByteArray Path = QByteArrayLiteral("/php/feedback.php");

QString address(const char *scheme)
{
    // Builds the full address for the given scheme from Endpoints, so the tests use whatever host
    // it names.
    return Endpoints::MakerAddress(QLatin1String(scheme), QString::fromLatin1(Path));
}

FakeReply latin1Page(int status, const QByteArray &body)
{
    // A reply with the given status and a bare 'text/plain' type naming no charset, so decoding
    // falls back to the transport's default.
    return FakeReply::text(status, body, QByteArrayLiteral("text/plain"));
}

} // namespace

class TestFormPost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesLikeAnHtmlForm_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("https");
        QTest::addColumn<QByteArray>("plain");

        QTest::newRow("blanks and ampersand")
            << QStringList{QStringLiteral("feedback=Hello world & more")}
            << QByteArray("feedback=Hello+world+%26+more") << QByteArray("feedback=Hello+world+%26+more");
        QTest::newRow("umlaut as UTF-8") << QStringList{QStringLiteral("name=M\u00fcller")}
                                         << QByteArray("name=M%C3%BCller") << QByteArray("name=M%C3%BCller");
        QTest::newRow("line break") << QStringList{QStringLiteral("feedback=a\r\nb")}
                                    << QByteArray("feedback=a%0D%0Ab") << QByteArray("feedback=a%0D%0Ab");
        // Besides letters and digits only '*', '-', '.' and '_' stay as they are; '~', '/', '?'
        // and '=' inside a value are escaped with upper-case hex.
        QTest::newRow("kept characters, lower-case hex never")
            << QStringList{QStringLiteral("k=Az09*-._~/?=")} << QByteArray("k=Az09*-._%7E%2F%3F%3D")
            << QByteArray("k=Az09*-._%7E%2F%3F%3D");
        QTest::newRow("order kept, no trailing ampersand")
            << QStringList{QStringLiteral("cmd=check"), QStringLiteral("guid=")}
            << QByteArray("cmd=check&guid=") << QByteArray("cmd=check&guid=");
        // Lines with no name before '=' differ by transport: https drops them, while plain http
        // keeps them and escapes a lone '=' as %3D.
        QTest::newRow("lines without a name")
            << QStringList{QStringLiteral("a=1"), QStringLiteral("loose line"), QStringLiteral("=x")}
            << QByteArray("a=1") << QByteArray("a=1&loose+line&%3Dx");
    }

    void encodesLikeAnHtmlForm()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, https);
        QFETCH(QByteArray, plain);
        QCOMPARE(EncodeFormFields(lines, FormTransport::Https), https);
        QCOMPARE(EncodeFormFields(lines, FormTransport::Plain), plain);
    }

    void httpsPostIsHttp11WithCharsetAndClose()
    {
        MakerFake fake;
        fake.answer(HttpsFake::Scheme::Https, Path, MakerFake::ok("OK"));
        const QStringList lines{QStringLiteral("cmd=feedback"), QStringLiteral("feedback=Gr\u00fc\u00dfe")};
        // The scheme in the address is recognised regardless of case, here written in capitals.
        QCOMPARE(PostFormFields(QStringLiteral("HTTPS://www.kestrova.com/php/feedback.php"), lines, 3000,
                                fake.clientOptions()),
                 QStringLiteral("OK"));

        const FakeRequest sent = fake.https().lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.version, QByteArray("HTTP/1.1"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        // Connection is compared lower-cased, so any spelling of 'close' passes.
        QCOMPARE(sent.header("Connection").toLower(), QByteArray("close"));
        QCOMPARE(sent.header("Host"), QByteArray("www.kestrova.com"));
        QCOMPARE(sent.body, EncodeFormFields(lines, FormTransport::Https));
    }

    void plainPostIsHttp10WithoutCharset()
    {
        MakerFake fake;
        fake.answer(HttpsFake::Scheme::Http, Path, MakerFake::ok("OK"));
        PostFormFields(address("http"), {QStringLiteral("cmd=check")}, 3000, fake.clientOptions());
        const FakeRequest sent = fake.http().lastRequest();
        // Plain http uses HTTP/1.0 and names no charset, while https sends HTTP/1.1 with utf-8
        // named.
        QCOMPARE(sent.requestLine, QByteArray("POST /php/feedback.php HTTP/1.0"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent.body, QByteArray("cmd=check"));
    }

    void answersAreDecoded_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("expected");

        const QByteArray umlaut = QStringLiteral("Gr\u00fc\u00dfe").toUtf8();
        // Without a named charset the transports decode differently: https reads the bytes as
        // UTF-8, while plain http maps each byte to one character.
        QTest::newRow("https, no charset: UTF-8") << "https" << latin1Page(200, umlaut) << "Gr\u00fc\u00dfe";
        QTest::newRow("https, gzip inflated")
            << "https" << MakerFake::gzipped("<version>4.3</version>\r\n") << "<version>4.3</version>\r\n";
        // An error status over https does not throw; its body is returned as the answer, unlike
        // over plain http.
        QTest::newRow("https, error page is the answer")
            << "https" << latin1Page(500, "ERROR busy") << "ERROR busy";
        QTest::newRow("plain, no charset: one character per byte")
            << "http" << latin1Page(200, "Gr\xfc\xdf") << "Gr\u00fc\u00df";
        QTest::newRow("plain, named charset") << "http" << MakerFake::ok(umlaut) << "Gr\u00fc\u00dfe";
    }

    void answersAreDecoded()
    {
        QFETCH(QString, scheme);
        QFETCH(FakeReply, reply);
        QFETCH(QString, expected);
        MakerFake fake;
        fake.answerBoth(Path, reply);
        QCOMPARE(PostFormFields(address(qPrintable(scheme)), {QStringLiteral("cmd=check")}, 3000,
                                fake.clientOptions()),
                 expected);
    }

    void plainErrorStatusIsAFailure()
    {
        MakerFake fake;
        fake.answer(HttpsFake::Scheme::Http, Path, latin1Page(404, "gone"));
        QVERIFY_THROWS_EXCEPTION(HttpError, PostFormFields(address("http"), {}, 3000, fake.clientOptions()));
        // Over plain http only statuses of 400 and above throw: 404 fails, while 399 returns its
        // body.
        fake.answer(HttpsFake::Scheme::Http, Path, latin1Page(399, "odd but fine"));
        QCOMPARE(PostFormFields(address("http"), {}, 3000, fake.clientOptions()),
                 QStringLiteral("odd but fine"));
    }

    void droppedConnectionIsAFailure()
    {
        MakerFake fake;
        FakeReply dropped;
        dropped.drop = FakeReply::Drop::BeforeReply;
        fake.answer(HttpsFake::Scheme::Https, Path, dropped);
        // A connection dropped before any reply throws HttpError as well.
        QVERIFY_THROWS_EXCEPTION(HttpError, PostFormFields(address("https"), {}, 3000, fake.clientOptions()));
    }

    void timeoutBoundsTheWait()
    {
        MakerFake fake;
        FakeReply slow = MakerFake::ok("late");
        slow.delayMs = 5000;
        fake.answer(HttpsFake::Scheme::Https, Path, slow);
        try {
            // A 300 ms limit against a 5000 ms delay must end in a Timeout-kind HttpError;
            // reaching QFAIL would mean the call returned.
            PostFormFields(address("https"), {}, 300, fake.clientOptions());
            QFAIL("no time-out");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpError::Kind::Timeout);
        }
    }

    // The caller's convention: one more try over plain http only when https failed to deliver.
    void fallsBackToHttpOnceOnATransportFailure()
    {
        MakerFake fake;
        FakeReply dropped;
        dropped.drop = FakeReply::Drop::BeforeReply;
        fake.answer(HttpsFake::Scheme::Https, Path, dropped);
        fake.answer(HttpsFake::Scheme::Http, Path, MakerFake::ok("over http"));
        JobControl control;
        const QStringList lines{QStringLiteral("cmd=check"), QStringLiteral("version=4.2")};
        const QString answer = QCoro::waitFor(
            PostToMakerWithFallback(QString::fromLatin1(Path), lines, 3000, fake.clientOptions(), control));
        QCOMPARE(answer, QStringLiteral("over http"));
        // Two requests in total, one per scheme, and the body sent over http is the same encoding
        // of the lines.
        QCOMPARE(fake.https().requestCount() + fake.http().requestCount(), 2);
        QCOMPARE(fake.http().requestCount(), 1);
        QCOMPARE(fake.http().lastRequest().body, QByteArray("cmd=check&version=4.2"));
    }

    void errorPageOverHttpsIsNotRetried()
    {
        MakerFake fake;
        fake.answer(HttpsFake::Scheme::Https, Path, latin1Page(503, "maintenance"));
        fake.answer(HttpsFake::Scheme::Http, Path, MakerFake::ok("over http"));
        JobControl control;
        const QString answer = QCoro::waitFor(
            PostToMakerWithFallback(QString::fromLatin1(Path), {}, 3000, fake.clientOptions(), control));
        QCOMPARE(answer, QStringLiteral("maintenance"));
        // A page with an error status counts as delivered, so no http retry is made and its body
        // is the answer.
        QCOMPARE(fake.http().requestCount(), 0);
    }

    void bothFailingThrows()
    {
        MakerFake fake;
        fake.answer(HttpsFake::Scheme::Http, Path, latin1Page(404, "gone")); // https: no route, yet a page
        FakeReply dropped;
        dropped.drop = FakeReply::Drop::BeforeReply;
        fake.answer(HttpsFake::Scheme::Https, Path, dropped);
        JobControl control;
        bool threw = false;
        // The coroutine is wrapped in a lambda task so the exception can be caught inside it and
        // recorded in threw.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await PostToMakerWithFallback(QString::fromLatin1(Path), {}, 3000, fake.clientOptions(),
                                                 control);
            } catch (const HttpError &) {
                threw = true;
            }
        }());
        QVERIFY(threw);
        // https drops, http is tried exactly once and its 404 throws, so the error reaches the
        // caller.
        QCOMPARE(fake.http().requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFormPost)
#include "tst_formpost.moc"
