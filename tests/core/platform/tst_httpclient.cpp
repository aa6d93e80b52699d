/*
 * Sends HttpClient requests to HttpsFake servers: local HTTP or HTTPS fakes that
 * Options::connectTo reaches in place of the real host names, trusted through extraCaFile. Each
 * case builds an HttpRequest, calls send(), and checks both sides: what the fake received as a
 * FakeRequest, and either the returned HttpResponse or the HttpError::Kind thrown. The cases cover
 * request encoding; bodies held in memory, read from files or sent as multipart; response parsing
 * with folding, charsets and compression; redirect rules that keep an API key on its host and on
 * https; size limits; time-outs; cancellation; and certificate checks. SEND_OK turns a thrown
 * error into a test failure, and sendExpectingError turns it into an optional value.
 */
#include "platform/httpclient.h"
#include "support/httpsfake.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <thread>

using Header = QPair<QByteArray, QByteArray>;

namespace {

// The headers of `sent` whose names the caller gave, in the order they arrived.
HttpHeaders callerHeadersAsReceived(const FakeRequest &sent, const HttpHeaders &given)
{
    HttpHeaders seen;
    // The loop runs over the received headers, so the result keeps their arrival order. Comparing
    // it with `given` therefore shows whether order was kept. A name matches without regard to
    // case, and a name given once picks up every received header with that name.
    for (const auto &header : sent.headers) {
        for (const auto &g : given) {
            if (g.first.compare(header.first, Qt::CaseInsensitive) == 0) {
                seen.append(header);
                break;
            }
        }
    }
    return seen;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed is fixed, so equal sizes always give equal bytes. The multipart case relies on this
    // when it compares against a second randomBytes(4096).
    QRandomGenerator generator(1234);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

HttpRequest get(const QString &url)
{
    // Only the URL is set; every other field keeps HttpRequest's defaults.
    HttpRequest request;
    request.url = url;
    return request;
}

// Runs send() and hands back the error it threw, if any.
std::optional<HttpError> sendExpectingError(const HttpClient &client, const HttpRequest &request,
                                            const CancelToken &cancel = CancelToken())
{
    try {
        // On success the response is dropped and nullopt is returned. Exceptions other than
        // HttpError pass through.
        client.send(request, {}, cancel);
    } catch (const HttpError &error) {
        return error;
    }
    return std::nullopt;
}

// A POST to host A that answers /start with a redirect. api.deepgram.com leads to fake B,
// A's name on port 8443 to B as well, port 80 anywhere to a plain HTTP fake; both CAs are trusted.
struct RedirectRig
{
    // Host A answers the original POST.
    HttpsFake a;
    // Host B is where redirects to another host end up.
    HttpsFake b;
    // Plain-HTTP fake that catches any request to port 80; its connection count shows whether a
    // redirect went over http.
    HttpsFake plain{HttpsFake::Scheme::Http};
    QTemporaryDir folder;
    HttpClient::Options options;

    RedirectRig(int status, const QByteArray &location)
    {
        // Only POST /start on A redirects. Other paths on A answer "at A", and all of B answers
        // "at B", so the body tells which server answered last.
        a.route("POST", "/start", [=](const FakeRequest &) {
            FakeReply reply = FakeReply::text(status, "moved");
            reply.headers.append(Header("Location", location));
            return reply;
        });
        a.setFallback([](const FakeRequest &) { return FakeReply::text(200, "at A"); });
        b.setFallback([](const FakeRequest &) { return FakeReply::text(200, "at B"); });

        const QString bundle = folder.filePath(QStringLiteral("cas.pem"));
        // One bundle holds both CAs, so certificates from A and from B both verify.
        WriteFileBytes(bundle, ReadFileBytes(a.caFile()) + ReadFileBytes(b.caFile()));
        options.extraCaFile = bundle;
        // Three kinds of target can be reached: a redirect to another host lands on B, one to port
        // 80 lands on the plain fake, and A's own address lands on A.
        options.connectTo = {{QStringLiteral("api.deepgram.com"), 0, QStringLiteral("127.0.0.1"), b.port()},
                             {QStringLiteral("westeurope.stt.speech.microsoft.com"), 8443,
                              QStringLiteral("127.0.0.1"), b.port()},
                             plain.connectTo(80),
                             a.connectTo()};
    }

    // carriesKey marks the request as bearing a key even when no header holds one; the "key in the
    // URL" rows depend on this.
    HttpRequest request(const HttpHeaders &headers, bool carriesKey) const
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QStringLiteral("https://westeurope.stt.speech.microsoft.com/start");
        request.headers = headers;
        request.carriesKey = carriesKey;
        request.followRedirects = true;
        // A body is sent so that a 307 or 308 replay can be compared with the first request.
        request.setBody("RIFF audio");
        return request;
    }
};

} // namespace

// Sends and fails the test, with curl's message, when the exchange fails.
#define SEND_OK(response, client, ...)                                                                       \
    HttpResponse response;                                                                                   \
    try {                                                                                                    \
        response = (client).send(__VA_ARGS__);                                                               \
    } catch (const HttpError &error) {                                                                       \
        QFAIL(qPrintable(error.message()));                                                                  \
    }

// These types are used as columns in QTest data, which needs them registered as metatypes.
Q_DECLARE_METATYPE(HttpHeaders)
Q_DECLARE_METATYPE(HttpError::Kind)
Q_DECLARE_METATYPE(FakeReply::Drop)

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void curlUsesOpenSsl();

    void requestArrivesAsSent_data();
    void requestArrivesAsSent();
    void fileBodyIsStreamedWhole();
    void multipartPartsArriveExactly();
    void http10RequestLine();
    void plainHttpFake();

    void responseReadBack_data();
    void responseReadBack();
    void indentedLineBeforeAnyFieldIsPassedOver();
    void charsetDecoding_data();
    void charsetDecoding();
    void compressedAnswerIsInflated();
    void redirects_data();
    void redirects();
    void keyNeverLeavesItsHost_data();
    void keyNeverLeavesItsHost();
    void redirectsStillFollowed_data();
    void redirectsStillFollowed();
    void keyNeverGoesOverPlainHttp_data();
    void keyNeverGoesOverPlainHttp();

    void answerSizeLimit_data();
    void answerSizeLimit();
    void hugeAnswerIsNotReadToTheEnd();
    void shortenForDisplay_data();
    void shortenForDisplay();

    void transportFailures_data();
    void transportFailures();
    void connectionRefused();
    void responseTimeoutStrikesWhenIdle();
    void steadyAnswerOutlivesResponseTimeout();
    void cancelFromAnotherThread();
    void cancelledBeforeSending();
    void unusableRequestSendsNothing_data();
    void unusableRequestSendsNothing();

    void certificateRefused_data();
    void certificateRefused();
};

void TestHttpClient::curlUsesOpenSsl()
{
    // curl reports its TLS backend as a version string, and it must be OpenSSL.
    QVERIFY2(HttpClient::tlsLibrary().startsWith(QLatin1String("OpenSSL/")),
             qPrintable(HttpClient::tlsLibrary()));
}

void TestHttpClient::requestArrivesAsSent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("url");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("target");

    // The headers are not in alphabetical order. The key value has inner and trailing spaces,
    // which must arrive unchanged.
    const HttpHeaders azureOrder{{"Authorization", "Bearer tok"},
                                 {"Content-Type", "audio/wav"},
                                 {"Accept", "application/json;text/xml"},
                                 {"Ocp-Apim-Subscription-Key", "k e y "}};
    // X-Zeta comes before X-Alpha, so any sorting by the client would show.
    QTest::newRow("GET with query") << QByteArray("GET")
                                    << QStringLiteral("https://api.deepgram.com/v1/listen?model=nova&x=1")
                                    << HttpHeaders{{"Authorization", "Token abc"},
                                                   {"X-Zeta", "1"},
                                                   {"X-Alpha", "2"}}
                                    << false << QByteArray() << QByteArray("/v1/listen?model=nova&x=1");
    // The body holds NUL bytes and CRLF. The explicit length of 14 keeps the NULs that a C-string
    // length would cut off.
    QTest::newRow("POST bytes, headers in order")
        << QByteArray("POST")
        << QStringLiteral("https://westeurope.stt.speech.microsoft.com/speech/recognition?language=en-US")
        << azureOrder << true << QByteArray("RIFF\0\0binary\r\n", 14)
        << QByteArray("/speech/recognition?language=en-US");
    // withBody is true with an empty body, so the request must still carry a Content-Length of 0.
    QTest::newRow("POST empty body") << QByteArray("POST")
                                     << QStringLiteral(
                                            "https://eastus.api.cognitive.microsoft.com/sts/v1.0/issueToken")
                                     << HttpHeaders{{"subscription-key", "k"},
                                                    {"Ocp-Apim-Subscription-Key", "k"}}
                                     << true << QByteArray() << QByteArray("/sts/v1.0/issueToken");
    QTest::newRow("PUT") << QByteArray("PUT") << QStringLiteral("https://api.openai.com/v1/x")
                         << HttpHeaders{{"Content-Type", "text/plain"}} << true << QByteArray("put body")
                         << QByteArray("/v1/x");
    // The double slash in the path is kept, and the space in the query is sent as %20.
    QTest::newRow("double slash and blank kept, blank encoded")
        << QByteArray("GET")
        << QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/api//v1/recognize?model=a b")
        << HttpHeaders{} << false << QByteArray() << QByteArray("/api//v1/recognize?model=a%20b");
}

void TestHttpClient::requestArrivesAsSent()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, url);
    QFETCH(HttpHeaders, headers);
    QFETCH(bool, withBody);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, target);

    HttpsFake fake;
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    if (withBody)
        request.setBody(body);
    SEND_OK(response, HttpClient(fake.clientOptions()), request);
    // No route matches, so the fake's fallback answers 404.
    QCOMPARE(response.status, 404); // no route: the fallback answers

    QCOMPARE(fake.requestCount(), 1);
    const FakeRequest sent = fake.lastRequest();
    QVERIFY(sent.overTls);
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.target, target);
    QCOMPARE(sent.version, QByteArray("HTTP/1.1"));
    // The fake is reached through connectTo, yet Host still carries the URL's host name.
    QCOMPARE(sent.header("Host"), QUrl(url).host().toLatin1());
    QCOMPARE(callerHeadersAsReceived(sent, headers), headers);
    QCOMPARE(sent.body, body);
    if (withBody) {
        // Content-Length matches the body size, including 0 for an empty body.
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(body.size()));
        // Only the caller names a body's type.
        bool typeGiven = false;
        for (const auto &h : headers)
            typeGiven = typeGiven || h.first == "Content-Type";
        // The client must not add a Content-Type of its own to a body.
        if (!typeGiven)
            QVERIFY(sent.header("Content-Type").isNull());
    }
}

void TestHttpClient::fileBodyIsStreamedWhole()
{
    QTemporaryDir dir;
    // 40 MiB plus 5 bytes, so a streamed body that loses its last bytes fails the size comparison.
    const QByteArray bytes = randomBytes(40 * 1024 * 1024 + 5);
    const QString path = dir.filePath(QStringLiteral("big.wav"));
    QVERIFY(WriteFileBytes(path, bytes));

    HttpsFake fake;
    fake.route("POST", "/v1/recognize", [](const FakeRequest &) { return FakeReply::json(200, "{}"); });
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/v1/recognize");
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.setBodyFile(path);

    QList<HttpProgress> reports;
    // The lambda is the progress callback passed after the request.
    SEND_OK(response, HttpClient(fake.clientOptions()), request,
            [&](const HttpProgress &p) { reports.append(p); });
    QCOMPARE(response.status, 200);

    const FakeRequest sent = fake.lastRequest();
    QCOMPARE(sent.header("Content-Length"), QByteArray::number(bytes.size()));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/octet-stream"));
    // QVERIFY is used instead of QCOMPARE so that a mismatch does not print 40 MiB.
    QVERIFY(sent.body == bytes);

    // Upload progress: rising to the file's size.
    QVERIFY(reports.size() >= 2);
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].uploaded >= reports[i - 1].uploaded);
    QCOMPARE(reports.constLast().uploaded, qint64(bytes.size()));
    QCOMPARE(reports.constLast().uploadTotal, qint64(bytes.size()));
    // At least one report falls strictly between 0 and the full size, which shows progress arrived
    // during the upload and not only at its end.
    QVERIFY(std::any_of(reports.begin(), reports.end(),
                        [&](const HttpProgress &p) { return p.uploaded > 0 && p.uploaded < bytes.size(); }));
}

void TestHttpClient::multipartPartsArriveExactly()
{
    QTemporaryDir dir;
    // Bytes that look like multipart syntax must come through untouched.
    const QByteArray tricky = QByteArray("\r\n--boundary\r\n\0\xff", 17) + randomBytes(300 * 1024);
    const QString audio = dir.filePath(QStringLiteral("speech sample.flac"));
    const QString clip = dir.filePath(QStringLiteral("clip.mp3"));
    QVERIFY(WriteFileBytes(audio, tricky));
    QVERIFY(WriteFileBytes(clip, randomBytes(4096)));

    HttpsFake fake;
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.openai.com/v1/audio/transcriptions");
    request.headers = {{"Authorization", "Bearer sk-1 "}};
    // The parts must keep this order. The first file has its own type and file name, the second
    // gets defaults from its path, and the last field carries non-ASCII UTF-8 bytes.
    request.setMultipart({HttpFormPart::field("model", "whisper-1"),
                          HttpFormPart::file("file", clip, "audio/mpeg", QStringLiteral("temp.mp3")),
                          HttpFormPart::file("audio", audio),
                          HttpFormPart::field("language", QStringLiteral("Müller").toUtf8())});
    SEND_OK(response, HttpClient(fake.clientOptions()), request);
    Q_UNUSED(response);

    const FakeRequest sent = fake.lastRequest();
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // The trailing space in the value must survive.
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-1 "));
    QCOMPARE(sent.parts.size(), 4);

    QCOMPARE(sent.parts[0].name, QByteArray("model"));
    QVERIFY(!sent.parts[0].hasFileName);
    QCOMPARE(sent.parts[0].data, QByteArray("whisper-1"));

    QCOMPARE(sent.parts[1].name, QByteArray("file"));
    QCOMPARE(sent.parts[1].fileName, QByteArray("temp.mp3"));
    QCOMPARE(sent.parts[1].contentType, QByteArray("audio/mpeg"));
    // The same seed gives the same 4096 bytes that were written to clip.mp3.
    QCOMPARE(sent.parts[1].data, randomBytes(4096));

    QCOMPARE(sent.parts[2].name, QByteArray("audio"));
    QCOMPARE(sent.parts[2].fileName, QByteArray("speech sample.flac"));
    // With no type given, a file part is sent as application/octet-stream, and its file name is
    // taken from the path, space included.
    QCOMPARE(sent.parts[2].contentType, QByteArray("application/octet-stream"));
    QVERIFY(sent.parts[2].data == tricky);

    QCOMPARE(sent.parts[3].name, QByteArray("language"));
    QCOMPARE(sent.parts[3].data, QStringLiteral("Müller").toUtf8());
}

void TestHttpClient::http10RequestLine()
{
    QTemporaryDir dir;
    const QByteArray bytes = randomBytes(100 * 1024);
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    QVERIFY(WriteFileBytes(path, bytes));

    HttpsFake fake;
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.deepgram.com/v1/listen?smart_format=true&model=nova");
    // HTTP/1.0 has no chunked transfer encoding, so a body streamed from a file needs an exact
    // Content-Length.
    request.version = HttpVersion::Http10;
    request.headers = {{"Authorization", "Token k"}, {"Content-Type", "audio/wav"}};
    request.setBodyFile(path);
    SEND_OK(response, HttpClient(fake.clientOptions()), request);
    Q_UNUSED(response);

    const FakeRequest sent = fake.lastRequest();
    // The whole request line is compared, so any change to the target or the version shows.
    QCOMPARE(sent.requestLine, QByteArray("POST /v1/listen?smart_format=true&model=nova HTTP/1.0"));
    QCOMPARE(sent.header("Content-Length"), QByteArray::number(bytes.size()));
    QVERIFY(sent.body == bytes);
}

void TestHttpClient::plainHttpFake()
{
    HttpsFake fake(HttpsFake::Scheme::Http);
    // A plain HTTP fake has no CA file to trust.
    QVERIFY(fake.caFile().isEmpty());
    fake.route("POST", "/php/check2.php",
               [](const FakeRequest &r) { return FakeReply::text(200, "got " + r.body, "text/plain"); });
    HttpClient::Options options;
    options.connectTo = {fake.connectTo(80)};
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("http://www.kestrova.com/php/check2.php");
    request.version = HttpVersion::Http10;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.setBody("cmd=check&appname=a+b");
    SEND_OK(response, HttpClient(options), request);

    QCOMPARE(response.body, QByteArray("got cmd=check&appname=a+b"));
    QVERIFY(!fake.lastRequest().overTls);
    // The request reached the mapped fake, but Host still names the URL's host.
    QCOMPARE(fake.lastRequest().header("Host"), QByteArray("www.kestrova.com"));
}

void TestHttpClient::responseReadBack_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QByteArray>("protocol");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("statusLine");

    // Set-Cookie appears twice and must come back as two separate headers in their order. The fake
    // adds Content-Length last.
    FakeReply ok = FakeReply::json(200, R"({"text":"hi"})");
    ok.headers.append(Header("X-Request-Id", "abc"));
    ok.headers.append(Header("Set-Cookie", "a=1"));
    ok.headers.append(Header("Set-Cookie", "b=2"));
    QTest::newRow("200") << ok << QByteArray("HTTP/1.1") << 200 << QByteArray("OK")
                         << HttpHeaders{{"Content-Type", "application/json"},
                                        {"X-Request-Id", "abc"},
                                        {"Set-Cookie", "a=1"},
                                        {"Set-Cookie", "b=2"},
                                        {"Content-Length", "13"}}
                         << QByteArray(R"({"text":"hi"})") << QStringLiteral("HTTP/1.1 200 OK");

    FakeReply refused = FakeReply::json(401, R"({"err_code":"INVALID_AUTH"})");
    // A reason phrase that is not the standard one is passed through word for word.
    refused.reason = "Access Denied Here";
    QTest::newRow("401 own reason") << refused << QByteArray("HTTP/1.1") << 401
                                    << QByteArray("Access Denied Here")
                                    << HttpHeaders{{"Content-Type", "application/json"},
                                                   {"Content-Length", "27"}}
                                    << QByteArray(R"({"err_code":"INVALID_AUTH"})")
                                    << QStringLiteral("HTTP/1.1 401 Access Denied Here");

    // The empty content type means the reply has no Content-Type header at all.
    FakeReply failed = FakeReply::text(503, "busy", {});
    QTest::newRow("503") << failed << QByteArray("HTTP/1.1") << 503 << QByteArray("Service Unavailable")
                         << HttpHeaders{{"Content-Length", "4"}} << QByteArray("busy")
                         << QStringLiteral("HTTP/1.1 503 Service Unavailable");

    FakeReply old;
    // The raw reply has no Content-Length, so the body is everything read before the server
    // closes.
    old.raw = "HTTP/1.0 404 Nope\r\nServer: old\r\n\r\nno such page";
    QTest::newRow("HTTP/1.0 answer, body until close")
        << old << QByteArray("HTTP/1.0") << 404 << QByteArray("Nope") << HttpHeaders{{"Server", "old"}}
        << QByteArray("no such page") << QStringLiteral("HTTP/1.0 404 Nope");

    FakeReply folded;
    // The status line ends in a space with no reason. The indented " two" continues X-Long, and
    // the parts are joined with one space into "one two".
    folded.raw = "HTTP/1.1 200 \r\nX-Long: one\r\n two\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("empty reason, folded header")
        << folded << QByteArray("HTTP/1.1") << 200 << QByteArray()
        << HttpHeaders{{"X-Long", "one two"}, {"Content-Length", "0"}} << QByteArray()
        << QStringLiteral("HTTP/1.1 200 ");

    FakeReply foldedOntoEmpty;
    // A value folded onto an empty value gets no leading space. The bare CR inside X-Cr becomes a
    // space, giving "a b".
    foldedOntoEmpty.raw = "HTTP/1.1 200 OK\r\nX-Empty:\r\n two\r\nX-Cr: a\rb\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("folded onto an empty value, bare CR")
        << foldedOntoEmpty << QByteArray("HTTP/1.1") << 200 << QByteArray("OK")
        << HttpHeaders{{"X-Empty", "two"}, {"X-Cr", "a b"}, {"Content-Length", "0"}} << QByteArray()
        << QStringLiteral("HTTP/1.1 200 OK");

    FakeReply chunked;
    // Two chunks of 5 and 6 bytes join into "hello world", and none of the chunk framing is left
    // in the body.
    chunked.raw =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    QTest::newRow("chunked") << chunked << QByteArray("HTTP/1.1") << 200 << QByteArray("OK")
                             << HttpHeaders{{"Transfer-Encoding", "chunked"}} << QByteArray("hello world")
                             << QStringLiteral("HTTP/1.1 200 OK");
}

// curl refuses such an answer itself; the head reader must still not take the line for a field
// whose name, written out again, would read as a status line.
void TestHttpClient::indentedLineBeforeAnyFieldIsPassedOver()
{
    HttpResponse response;
    // ReadHeaderLine is fed one line at a time, as the head reader gets them. The indented line
    // comes before any field, so it has nothing to continue and is dropped. " more" later
    // continues Server, giving "s more".
    for (const char *line : {"HTTP/1.1 200 OK\r\n", " HTTP/1.0: x\r\n", "Server: s\r\n", " more\r\n"})
        ReadHeaderLine(response, line);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.headers, (HttpHeaders{{"Server", "s more"}}));
}

void TestHttpClient::responseReadBack()
{
    QFETCH(FakeReply, reply);
    HttpsFake fake;
    // The lambda captures the reply by value, so each request gets its own copy.
    fake.route("GET", "/v1/models", [reply](const FakeRequest &) { return reply; });
    SEND_OK(response, HttpClient(fake.clientOptions()),
            get(QStringLiteral("https://api.openai.com/v1/models")));

    // QTEST compares each response field with the column of the same name in the current row.
    QTEST(response.protocolVersion, "protocol");
    QTEST(response.status, "status");
    QTEST(response.reason, "reason");
    QTEST(response.headers, "headers");
    QTEST(response.body, "body");
    QTEST(response.statusLine(), "statusLine");
    // No redirect happened, so the effective URL is the URL requested.
    QCOMPARE(response.effectiveUrl, QStringLiteral("https://api.openai.com/v1/models"));
}

void TestHttpClient::charsetDecoding_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringConverter::Encoding>("fallback");
    QTest::addColumn<QString>("text");

    const QString muller = QStringLiteral("Müller");
    const QByteArray utf8 = muller.toUtf8();
    const QByteArray latin1 = muller.toLatin1();
    // A charset named in Content-Type wins over the fallback passed to text().
    QTest::newRow("utf-8 named") << QByteArray("application/json; charset=utf-8") << utf8
                                 << QStringConverter::Latin1 << muller;
    QTest::newRow("iso-8859-1 named")
        << QByteArray("text/plain;charset=ISO-8859-1") << latin1 << QStringConverter::Utf8 << muller;
    QTest::newRow("quoted") << QByteArray("text/plain; format=x; charset=\"UTF-8\"") << utf8
                            << QStringConverter::Latin1 << muller;
    QTest::newRow("windows-1252 named")
        << QByteArray("text/plain; charset=windows-1252") << QByteArray("\x80 5") << QStringConverter::Utf8
        << QStringLiteral("€ 5");
    QTest::newRow("none, utf-8 fallback")
        << QByteArray("application/json") << utf8 << QStringConverter::Utf8 << muller;
    // Latin-1 decodes each of ü's two UTF-8 bytes as a separate character, which gives the two
    // characters seen here.
    QTest::newRow("none, latin-1 fallback: one character per byte")
        << QByteArray("application/json") << utf8 << QStringConverter::Latin1 << QStringLiteral("MÃ¼ller");
    // With no Content-Type at all, the fallback alone decides.
    QTest::newRow("no content type") << QByteArray() << latin1 << QStringConverter::Latin1 << muller;
    // An unknown charset name is ignored, and the fallback is used.
    QTest::newRow("unknown charset falls back")
        << QByteArray("text/plain; charset=x-no-such") << utf8 << QStringConverter::Utf8 << muller;

    // UTF-16 and UTF-32 without a byte order in the name: the mark decides, big-endian without one.
    const QByteArray utf16be("\0M\0\xFC\0l\0l\0e\0r", 12);
    const QByteArray utf16le("M\0\xFC\0l\0l\0e\0r\0", 12);
    QTest::newRow("utf-16 unmarked is big-endian")
        << QByteArray("text/plain; charset=utf-16") << utf16be << QStringConverter::Utf8 << muller;
    QTest::newRow("utf-16 little-endian mark")
        << QByteArray("text/plain; charset=UTF-16") << QByteArray("\xFF\xFE") + utf16le
        << QStringConverter::Utf8 << muller;
    // Only the first FE FF is taken as a byte-order mark; the second is decoded as the character
    // U+FEFF.
    QTest::newRow("utf-16 mark, then U+FEFF as text")
        << QByteArray("text/plain; charset=utf-16") << QByteArray("\xFE\xFF\xFE\xFF") + utf16be
        << QStringConverter::Utf8 << QChar(0xFEFF) + muller;
    QTest::newRow("utf-32 unmarked is big-endian")
        << QByteArray("text/plain; charset=utf-32") << QByteArray("\0\0\0M\0\0\0\xFC", 8)
        << QStringConverter::Utf8 << QStringLiteral("Mü");
    // The trailing lead byte C3 has no continuation byte, so it decodes to U+FFFD.
    QTest::newRow("a character cut off at the end shows")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("M\xC3\xBCller \xC3")
        << QStringConverter::Latin1 << QStringLiteral("Müller \uFFFD");
    // UTF-16 as the fallback also reads unmarked text as big-endian.
    QTest::newRow("utf-16 fallback unmarked is big-endian")
        << QByteArray("text/plain") << utf16be << QStringConverter::Utf16 << muller;
    // The parameter grammar: quoted values may escape, and quote a ';' that separates nothing.
    QTest::newRow("escaped quoted charset")
        << QByteArray("text/plain; charset=\"utf\\-8\"") << utf8 << QStringConverter::Latin1 << muller;
    // charset=utf-16 sits inside the quoted title, so it is not taken. The empty parameter between
    // ";;" is skipped, and the later ISO-8859-1 applies.
    QTest::newRow("charset inside another quoted parameter")
        << QByteArray("text/plain; title=\"a;charset=utf-16\";;charset=ISO-8859-1") << latin1
        << QStringConverter::Utf8 << muller;
}

void TestHttpClient::charsetDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringConverter::Encoding, fallback);

    HttpsFake fake;
    // The lambda captures by reference; body and contentType stay alive until SEND_OK has
    // returned.
    fake.route("GET", "/t", [&](const FakeRequest &) { return FakeReply::text(200, body, contentType); });
    SEND_OK(response, HttpClient(fake.clientOptions()), get(QStringLiteral("https://api.openai.com/t")));
    QTEST(response.text(fallback), "text");
}

void TestHttpClient::compressedAnswerIsInflated()
{
    // The repeated text compresses well, so the deflated body is far smaller than the text.
    const QByteArray text = QByteArray("www.kestrova.com ").repeated(200);
    HttpsFake fake;
    fake.route("POST", "/php/feedback.php", [&](const FakeRequest &r) {
        FakeReply reply =
            FakeReply::text(200, qCompress(text).mid(4)); // zlib stream without Qt's size prefix
        reply.headers.append(Header("Content-Encoding", "deflate"));
        // The fake echoes the request's Accept-Encoding back, so the client's offer can be checked
        // on the response.
        reply.headers.append(Header("X-Offered", r.header("Accept-Encoding")));
        return reply;
    });
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://www.kestrova.com/php/feedback.php");
    // decompress makes the client offer encodings and inflate the answer.
    request.decompress = true;
    request.setBody("cmd=feedback");
    SEND_OK(response, HttpClient(fake.clientOptions()), request);
    QVERIFY(response.header("X-Offered").contains("gzip"));
    QCOMPARE(response.body, text);
}

void TestHttpClient::redirects_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("requests");

    // When the redirect is followed, the fake sees two requests and the final page comes back.
    // When it is not followed, the 302 itself is returned.
    QTest::newRow("followed") << true << QByteArray("/final") << 200 << QByteArray("final page") << 2;
    QTest::newRow("not followed") << false << QByteArray("/final") << 302 << QByteArray("moved") << 1;
    QTest::newRow("other host, followed")
        << true << QByteArray("https://api.deepgram.com/final") << 200 << QByteArray("final page") << 2;
}

void TestHttpClient::redirects()
{
    QFETCH(bool, follow);
    QFETCH(QByteArray, location);

    HttpsFake fake;
    // The lambda captures `location` by reference; it is only called during the send below, while
    // that variable still exists.
    fake.route("GET", "/start", [&](const FakeRequest &) {
        FakeReply reply = FakeReply::text(302, "moved");
        reply.headers.append(Header("Location", location));
        return reply;
    });
    fake.route("GET", "/final", [](const FakeRequest &) { return FakeReply::text(200, "final page"); });
    HttpRequest request = get(QStringLiteral("https://api.openai.com/start"));
    request.followRedirects = follow;
    SEND_OK(response, HttpClient(fake.clientOptions()), request);

    QTEST(response.status, "status");
    QTEST(response.body, "body");
    QTEST(fake.requestCount(), "requests");
    // After following, the 302's Location is gone, because the response holds only the final
    // answer's headers.
    if (follow)
        QVERIFY(response.header("Location").isNull()); // headers are the final answer's
    else
        QCOMPARE(response.header("Location"), location);
}

void TestHttpClient::keyNeverLeavesItsHost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<bool>("carriesKey");
    QTest::addColumn<QString>("shown"); // where the message says the redirect led

    const HttpHeaders subscription{{"Ocp-Apim-Subscription-Key", "secret"}};
    const QString deepgram = QStringLiteral("api.deepgram.com");
    // Every row redirects a request that bears a key away from its origin, by host, port or
    // scheme. The shown text adds the port or the scheme whenever that is what differs.
    QTest::newRow("307 to another host")
        << 307 << QByteArray("https://api.deepgram.com/v1/listen") << subscription << true << deepgram;
    QTest::newRow("302 to another host")
        << 302 << QByteArray("https://api.deepgram.com/v1/listen") << subscription << true << deepgram;
    // An Authorization header counts as a key even when carriesKey is false.
    QTest::newRow("308, Authorization alone")
        << 308 << QByteArray("https://api.deepgram.com/v1/listen")
        << HttpHeaders{{"Authorization", "Bearer secret"}} << false << deepgram;
    QTest::newRow("key in the URL") << 307 << QByteArray("https://api.deepgram.com/v1/listen")
                                    << HttpHeaders{} << true << deepgram;
    // A scheme-relative Location keeps https but changes the host, so it is still refused.
    QTest::newRow("scheme-relative") << 307 << QByteArray("//api.deepgram.com/v1/listen") << subscription
                                     << true << deepgram;
    QTest::newRow("same host, other port")
        << 307 << QByteArray("https://westeurope.stt.speech.microsoft.com:8443/start") << subscription << true
        << QStringLiteral("westeurope.stt.speech.microsoft.com:8443");
    QTest::newRow("same host, plain http")
        << 307 << QByteArray("http://westeurope.stt.speech.microsoft.com/start") << subscription << true
        << QStringLiteral("http://westeurope.stt.speech.microsoft.com");
}

void TestHttpClient::keyNeverLeavesItsHost()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(HttpHeaders, headers);
    QFETCH(bool, carriesKey);
    QFETCH(QString, shown);

    RedirectRig rig(status, location);
    const std::optional<HttpError> error =
        sendExpectingError(HttpClient(rig.options), rig.request(headers, carriesKey));
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Refused);
    QCOMPARE(
        error->message(),
        QStringLiteral("Refused to follow a redirect to another host (%1) with the API key.").arg(shown));
    // A got only the first request. B and the plain fake were never even connected to, so the
    // refusal comes before any connection.
    QCOMPARE(rig.a.requestCount(), 1);
    QCOMPARE(rig.b.connectionCount(), 0);
    QCOMPARE(rig.plain.connectionCount(), 0);
}

void TestHttpClient::redirectsStillFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<bool>("carriesKey");
    QTest::addColumn<QByteArray>("answer"); // which fake answered in the end

    const HttpHeaders subscription{{"Ocp-Apim-Subscription-Key", "secret"}};
    // In each row the key stays on A's host, or no key is involved, so the redirect is followed.
    QTest::newRow("key, same host") << 307 << QByteArray("https://westeurope.stt.speech.microsoft.com/next")
                                    << subscription << true << QByteArray("at A");
    QTest::newRow("key, relative") << 307 << QByteArray("next?x=1") << subscription << true
                                   << QByteArray("at A");
    // Differences in letter case and an explicit default port 443 still count as the same host.
    QTest::newRow("key, same host spelt otherwise")
        << 308 << QByteArray("https://WestEurope.STT.speech.microsoft.com:443/next") << subscription << true
        << QByteArray("at A");
    QTest::newRow("Authorization, 302 to the same host")
        << 302 << QByteArray("/next") << HttpHeaders{{"Authorization", "Bearer secret"}} << false
        << QByteArray("at A");
    // Without a key, a redirect to another host is followed and reaches B.
    QTest::newRow("no key, another host") << 307 << QByteArray("https://api.deepgram.com/next")
                                          << HttpHeaders{{"X-Trace", "1"}} << false << QByteArray("at B");
}

void TestHttpClient::redirectsStillFollowed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(HttpHeaders, headers);
    QFETCH(bool, carriesKey);
    QFETCH(QByteArray, answer);

    RedirectRig rig(status, location);
    const HttpRequest request = rig.request(headers, carriesKey);
    SEND_OK(response, HttpClient(rig.options), request);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, answer);

    // The body tells which fake served the redirected request.
    const FakeRequest followed = answer == "at A" ? rig.a.lastRequest() : rig.b.lastRequest();
    // Exactly two requests in all: the POST to A and the one it was redirected to.
    QCOMPARE(rig.a.requestCount() + rig.b.requestCount(), 2);
    QCOMPARE(followed.path, QByteArray("/next"));
    // The caller's headers are sent again on the followed request, in the same order.
    QCOMPARE(callerHeadersAsReceived(followed, headers), headers);
    // 307 and 308 keep the method and body, while 302 may change them, so the body is only
    // compared for the first two.
    if (status == 307 || status == 308)
        QCOMPARE(followed.body, request.body);
}

void TestHttpClient::keyNeverGoesOverPlainHttp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<bool>("carriesKey");

    // Every row sends a key over http in some way, and every one must be refused.
    QTest::newRow("Authorization") << QStringLiteral("http://api.openai.com/v1/models")
                                   << HttpHeaders{{"Authorization", "Bearer secret"}} << false;
    // A lower-case header name still counts as a key.
    QTest::newRow("authorization, lower case") << QStringLiteral("http://api.openai.com/v1/models")
                                               << HttpHeaders{{"authorization", "Bearer secret"}} << false;
    QTest::newRow("key in the URL") << QStringLiteral("http://api.openai.com/v1/models?key=secret")
                                    << HttpHeaders{} << true;
    QTest::newRow("no scheme: curl would guess http")
        << QStringLiteral("api.openai.com/v1/models") << HttpHeaders{{"Ocp-Apim-Subscription-Key", "secret"}}
        << true;
}

void TestHttpClient::keyNeverGoesOverPlainHttp()
{
    QFETCH(QString, url);
    QFETCH(HttpHeaders, headers);
    QFETCH(bool, carriesKey);

    HttpsFake plain(HttpsFake::Scheme::Http);
    HttpClient::Options options;
    options.connectTo = {plain.connectTo()};
    HttpRequest request = get(url);
    request.headers = headers;
    request.carriesKey = carriesKey;
    const std::optional<HttpError> error = sendExpectingError(HttpClient(options), request);
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Refused);
    QCOMPARE(error->message(), QStringLiteral("An API key is only sent over https."));
    // The refusal comes before any connection to the plain fake.
    QCOMPARE(plain.connectionCount(), 0);
}

void TestHttpClient::answerSizeLimit_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("decompress");
    QTest::addColumn<QByteArray>("body"); // null: refused as too large

    // Sized against the 1000-byte limit that answerSizeLimit sets.
    const QByteArray limit(1000, 'x');
    const QByteArray over(5000, 'x');
    // Builds a chunked reply from chunks of up to 300 bytes with hex sizes. For example, 1000
    // bytes gives chunks of 12c, 12c, 12c and 64.
    auto chunked = [](const QByteArray &body) {
        FakeReply reply;
        reply.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype pos = 0; pos < body.size(); pos += 300)
            reply.raw += QByteArray::number(std::min<qsizetype>(300, body.size() - pos), 16) + "\r\n" +
                         body.mid(pos, 300) + "\r\n";
        reply.raw += "0\r\n\r\n";
        return reply;
    };
    FakeReply bomb = FakeReply::text(200, qCompress(over).mid(4)); // a few dozen bytes on the wire
    bomb.headers.append(Header("Content-Encoding", "deflate"));

    // In each null-body row the answer is over the limit in some way, so it must be refused.
    QTest::newRow("5,000 bytes") << FakeReply::text(200, over) << false << QByteArray();
    QTest::newRow("5,000 bytes, length not announced") << chunked(over) << false << QByteArray();
    QTest::newRow("inflates to 5,000 bytes") << bomb << true << QByteArray();
    // 1001 bytes, one more than the limit, is refused.
    QTest::newRow("one byte over") << FakeReply::text(200, limit + 'x') << false << QByteArray();
    // Exactly 1000 bytes is accepted, so the limit itself is allowed.
    QTest::newRow("exactly the limit") << FakeReply::text(200, limit) << false << limit;
    QTest::newRow("exactly the limit, in pieces") << chunked(limit) << false << limit;
}

void TestHttpClient::answerSizeLimit()
{
    QFETCH(FakeReply, reply);
    QFETCH(bool, decompress);
    QFETCH(QByteArray, body);

    HttpsFake fake;
    fake.route("GET", "/v1/models", [reply](const FakeRequest &) { return reply; });
    HttpRequest request = get(QStringLiteral("https://api.openai.com/v1/models"));
    request.maxResponseBytes = 1000;
    request.decompress = decompress;
    const HttpClient client(fake.clientOptions());
    // Rows that must be refused carry a null body. `limit` is a non-null array, so it tells the
    // two kinds of row apart.
    if (body.isNull()) {
        const std::optional<HttpError> error = sendExpectingError(client, request);
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::TooLarge);
        // The message writes the limit with a thousands separator.
        QCOMPARE(error->message(), QStringLiteral("The answer is larger than 1,000 bytes."));
    } else {
        SEND_OK(response, client, request);
        QCOMPARE(response.body, body);
    }
}

// The limit holds while the answer arrives, not once it is all in.
void TestHttpClient::hugeAnswerIsNotReadToTheEnd()
{
    // 64 MiB, far above the 1000-byte limit.
    constexpr qint64 size = 64 * 1024 * 1024;
    HttpsFake fake;
    fake.route("GET", "/big",
               [](const FakeRequest &) { return FakeReply::text(200, QByteArray(size, 'x')); });
    HttpRequest request = get(QStringLiteral("https://api.openai.com/big"));
    request.maxResponseBytes = 1000;
    qint64 mostReceived = 0;
    std::optional<HttpError> error;
    try {
        // The progress callback keeps the largest downloaded count seen.
        HttpClient(fake.clientOptions()).send(request, [&](const HttpProgress &p) {
            mostReceived = std::max(mostReceived, p.downloaded);
        });
    } catch (const HttpError &e) {
        error = e;
    }
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::TooLarge);
    // Less than 1 MiB of the 64 MiB arrived, so reading stopped early.
    QVERIFY2(mostReceived < 1024 * 1024, qPrintable(QString::number(mostReceived)));
}

void TestHttpClient::shortenForDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max"); // -1: the default
    QTest::addColumn<QString>("shown");

    // When text is cut, a newline and an ellipsis are added after it.
    const QString more = QStringLiteral("\n…");
    const QString face = QString::fromUcs4(U"😀"); // two UTF-16 units
    QTest::newRow("short") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
    QTest::newRow("exactly the limit") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
    QTest::newRow("long") << QStringLiteral("abcdefgh") << 5 << QStringLiteral("abcde") + more;
    // A cut at 5 would split the surrogate pair at units 4 and 5, so only 4 units are kept.
    QTest::newRow("pair across the cut")
        << QStringLiteral("abcd") + face + QStringLiteral("xyz") << 5 << QStringLiteral("abcd") + more;
    // Here the pair sits at units 3 and 4 and ends at the limit, so it is kept whole.
    QTest::newRow("pair before the cut")
        << QStringLiteral("abc") + face + QStringLiteral("xyz") << 5 << QStringLiteral("abc") + face + more;
    // The default limit is 2000 UTF-16 units: 2000 are kept, and 2001 are cut back to 2000.
    QTest::newRow("default, 2,000 kept") << QString(2000, u'x') << -1 << QString(2000, u'x');
    QTest::newRow("default, 2,001 cut") << QString(2001, u'x') << -1 << QString(2000, u'x') + more;
}

void TestHttpClient::shortenForDisplay()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    // A max of -1 calls the one-argument form, to check its default.
    QTEST(max < 0 ? ShortenForDisplay(text) : ShortenForDisplay(text, max), "shown");
}

void TestHttpClient::transportFailures_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("follow");

    FakeReply before;
    // The fake closes the connection before writing any answer.
    before.drop = FakeReply::Drop::BeforeReply;
    QTest::newRow("dropped before the answer") << before << false;
    FakeReply inBody = FakeReply::text(200, QByteArray(5000, 'x'));
    // The fake closes the connection partway through the 5000-byte body.
    inBody.drop = FakeReply::Drop::InBody;
    QTest::newRow("dropped in the body") << inBody << false;
    FakeReply garbage;
    // A status line that is not HTTP fails as a transport error, not as a status.
    garbage.raw = "this is not HTTP\r\n\r\n";
    QTest::newRow("not HTTP") << garbage << false;
    // A key must never travel in clear: no redirect from https down to http.
    FakeReply downgrade = FakeReply::text(302, "moved");
    // Following this 302 would go from https down to http.
    downgrade.headers.append(Header("Location", "http://api.openai.com/final"));
    QTest::newRow("redirect to plain http") << downgrade << true;
}

void TestHttpClient::transportFailures()
{
    QFETCH(FakeReply, reply);
    QFETCH(bool, follow);
    HttpsFake fake;
    fake.route("POST", "/v1/audio/transcriptions", [reply](const FakeRequest &) { return reply; });
    HttpClient::Options options = fake.clientOptions();
    HttpsFake plain(HttpsFake::Scheme::Http);
    // The plain fake is put first for port 80, so a request after the downgrade would reach it and
    // be counted.
    options.connectTo.prepend(plain.connectTo(80));
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.openai.com/v1/audio/transcriptions");
    request.followRedirects = follow;
    request.setBody("x");

    const std::optional<HttpError> error = sendExpectingError(HttpClient(options), request);
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Transport);
    QVERIFY(!error->message().isEmpty());
    // The downgraded request never reached the plain fake.
    QCOMPARE(plain.requestCount(), 0);
}

void TestHttpClient::connectionRefused()
{
    int closedPort = 0;
    {
        // The fake is destroyed at the end of this block, so its port is closed by the time send()
        // runs.
        HttpsFake gone;
        closedPort = gone.port();
    }
    HttpClient::Options options;
    options.connectTo = {{QString(), 0, QStringLiteral("127.0.0.1"), closedPort}};
    const std::optional<HttpError> error =
        sendExpectingError(HttpClient(options), get(QStringLiteral("https://api.deepgram.com/v1/listen")));
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Transport);
    // curl's own words
    QVERIFY2(error->message().contains(QLatin1String("Couldn't connect to server")),
             qPrintable(error->message()));
}

void TestHttpClient::responseTimeoutStrikesWhenIdle()
{
    HttpsFake fake;
    fake.route("POST", "/v1/recognize", [](const FakeRequest &) {
        FakeReply reply = FakeReply::text(200, "late");
        // The 30 s delay is far beyond the 500 ms response time-out.
        reply.delayMs = 30000;
        return reply;
    });
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/v1/recognize");
    // The 2 MiB upload must not be cut off by the response time-out.
    request.setBody(randomBytes(2 * 1024 * 1024));
    request.responseTimeoutMs = 500;
    const std::optional<HttpError> error = sendExpectingError(HttpClient(fake.clientOptions()), request);
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Timeout);
    QCOMPARE(fake.requestCount(), 1); // the whole upload arrived before the clock ran out
}

void TestHttpClient::steadyAnswerOutlivesResponseTimeout()
{
    // Every piece comes well inside the time-out, the whole answer takes several times as long.
    HttpsFake fake;
    // The 25 bytes trickle out with pauses well under the 1000 ms time-out, so the time-out
    // measures silence and not total time.
    fake.route("GET", "/slow", [](const FakeRequest &) {
        FakeReply reply = FakeReply::text(200, "0123456789012345678901234");
        reply.trickleMs = 100;
        return reply;
    });
    HttpRequest request = get(QStringLiteral("https://api.openai.com/slow"));
    request.responseTimeoutMs = 1000;
    SEND_OK(response, HttpClient(fake.clientOptions()), request);
    QCOMPARE(response.body, QByteArray("0123456789012345678901234"));
}

void TestHttpClient::cancelFromAnotherThread()
{
    HttpsFake fake;
    fake.route("GET", "/wait", [](const FakeRequest &) {
        FakeReply reply = FakeReply::text(200, "too late");
        reply.delayMs = 60000;
        return reply;
    });
    const HttpClient client(fake.clientOptions());
    const CancelToken cancel;
    std::optional<HttpError> error;
    // send() runs on a worker thread and writes `error` there; it is only read after join().
    std::thread worker([&] {
        error = sendExpectingError(client, get(QStringLiteral("https://api.openai.com/wait")), cancel);
    });
    // Waiting until the request reaches the fake makes the cancel fall during the long wait, not
    // before sending.
    QTRY_COMPARE(fake.requestCount(), 1);
    cancel.cancel();
    worker.join();
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Cancelled);
}

void TestHttpClient::cancelledBeforeSending()
{
    HttpsFake fake;
    const CancelToken cancel;
    // The token is cancelled before send(), so not even a request goes out.
    cancel.cancel();
    const std::optional<HttpError> error = sendExpectingError(
        HttpClient(fake.clientOptions()), get(QStringLiteral("https://api.openai.com/")), cancel);
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Cancelled);
    QCOMPARE(fake.requestCount(), 0);
}

void TestHttpClient::unusableRequestSendsNothing_data()
{
    QTest::addColumn<HttpRequest>("request");
    QTest::addColumn<HttpError::Kind>("kind");

    HttpRequest injected = get(QStringLiteral("https://api.openai.com/"));
    // The CRLF would start a new header line, so the request is refused as Request before any
    // connection.
    injected.headers = {{"Authorization", "Bearer k\r\nX-Evil: 1"}};
    QTest::newRow("line break in a header value") << injected << HttpError::Kind::Request;
    HttpRequest badName = get(QStringLiteral("https://api.openai.com/"));
    // A space and a colon are not allowed in a header name.
    badName.headers = {{"Bad Name:", "v"}};
    QTest::newRow("bad header name") << badName << HttpError::Kind::Request;

    HttpRequest missingFile = get(QStringLiteral("https://api.openai.com/"));
    missingFile.method = "POST";
    // A missing body file gives the File kind, not a transport error.
    missingFile.setBodyFile(QStringLiteral("no/such/file.wav"));
    QTest::newRow("missing body file") << missingFile << HttpError::Kind::File;
    // The copy keeps POST and the URL; only the body is replaced by parts, one of which points at
    // a missing file.
    HttpRequest missingPart = missingFile;
    missingPart.setMultipart({HttpFormPart::field("model", "whisper-1"),
                              HttpFormPart::file("file", QStringLiteral("no/such/file.wav"))});
    QTest::newRow("missing multipart file") << missingPart << HttpError::Kind::File;
    // A file: URL is refused as Transport, and nothing is sent.
    QTest::newRow("not http") << get(QStringLiteral("file:///etc/hostname")) << HttpError::Kind::Transport;
}

void TestHttpClient::unusableRequestSendsNothing()
{
    QFETCH(HttpRequest, request);
    HttpsFake fake;
    const std::optional<HttpError> error = sendExpectingError(HttpClient(fake.clientOptions()), request);
    QVERIFY(error);
    QTEST(error->kind(), "kind");
    // None of these requests reached the fake.
    QCOMPARE(fake.requestCount(), 0);
}

void TestHttpClient::certificateRefused_data()
{
    QTest::addColumn<QStringList>("serverNames");
    QTest::addColumn<bool>("trustFakeCa");
    QTest::addColumn<bool>("trustOtherCa");
    QTest::addColumn<int>("failedHandshakes"); // the name is checked once the handshake is through

    // When the CA is unknown or another one, the fake sees the handshake fail. When the name is
    // wrong but the CA is known, the handshake completes, and the client refuses afterwards.
    QTest::newRow("unknown CA") << HttpsFake::defaultHostNames() << false << false << 1;
    QTest::newRow("another CA") << HttpsFake::defaultHostNames() << false << true << 1;
    QTest::newRow("wrong host name, known CA")
        << QStringList{QStringLiteral("api.openai.org"), QStringLiteral("*.openai.com.example")} << true
        << false << 0;
}

void TestHttpClient::certificateRefused()
{
    QFETCH(QStringList, serverNames);
    QFETCH(bool, trustFakeCa);
    QFETCH(bool, trustOtherCa);
    QFETCH(int, failedHandshakes);

    HttpsFake fake(HttpsFake::Scheme::Https, serverNames);
    HttpsFake other;
    HttpClient::Options options = fake.clientOptions();
    // The client trusts the fake's own CA, the other fake's CA, or no extra CA.
    options.extraCaFile = trustFakeCa ? fake.caFile() : trustOtherCa ? other.caFile() : QString();

    const std::optional<HttpError> error =
        sendExpectingError(HttpClient(options), get(QStringLiteral("https://api.openai.com/v1/models")));
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpError::Kind::Transport);
    QCOMPARE(fake.requestCount(), 0);
    // QTRY is used because the fake may record the failed handshake only after the client has
    // given up.
    QTRY_COMPARE(fake.failedHandshakes(), failedHandshakes);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
