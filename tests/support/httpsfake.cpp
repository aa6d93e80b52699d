#include "support/httpsfake.h"

#include "support/httpwire.h"
#include "support/testcertificates.h"

#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <httplib.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Statuses missing from the table get "Unknown"; a FakeReply's own reason takes precedence in
// write().
QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {422, "Unprocessable Entity"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    return phrases.value(status, "Unknown");
}

// One accepted connection. httplib parses requests from it through ConnectionStream, which
// keeps every byte handed over so the request can be recorded as it was sent.
struct Connection
{
    int fd = -1;
    SSL *ssl = nullptr;
    QByteArray consumed;  // bytes of the current request so far
    bool replied = false; // our reply went out; httplib's own is swallowed
    bool closeAfter = false;
    bool dropped = false;
    // Reads fill this buffer and hand it out in pieces, so bytes SSL_read decrypted are not lost
    // between httplib's small reads; bufferPos to bufferLen is the unread part.
    char buffer[16384];
    size_t bufferPos = 0;
    size_t bufferLen = 0;

    bool waitFor(short events, int timeoutMs) const
    {
        pollfd p{fd, events, 0};
        // True once poll reports any event within the timeout, including an error or hang-up.
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    // SSL_pending counts bytes OpenSSL has decrypted but not yet handed out, which a poll on the
    // socket cannot see.
    bool hasBuffered() const { return bufferPos < bufferLen || (ssl && SSL_pending(ssl) > 0); }

    bool writeAll(const char *data, size_t size)
    {
        while (size > 0 && !dropped) {
            // MSG_NOSIGNAL keeps a send to a reset peer from raising SIGPIPE; SSL_write has no
            // such flag, so it relies on the constructor ignoring SIGPIPE.
            const ssize_t n = ssl ? SSL_write(ssl, data, int(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
            // Partial writes continue where they stopped; an error or a closed peer gives false.
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        // False if the connection was dropped meanwhile, even when every byte went out.
        return !dropped;
    }

    void drop()
    {
        dropped = true;
        ::shutdown(fd, SHUT_RDWR);
    }
};

// Set on the thread serving a connection for as long as it is served, so handle(), which httplib
// calls without the connection, can find it.
thread_local Connection *currentConnection = nullptr;

class ConnectionStream : public httplib::Stream
{
public:
    explicit ConnectionStream(Connection &c) : m_c(c) {}

    // Waits up to 5 seconds for data unless some is already buffered.
    bool is_readable() const override { return m_c.hasBuffered() || m_c.waitFor(POLLIN, ReadTimeoutMs); }
    bool is_writable() const override { return !m_c.dropped && m_c.waitFor(POLLOUT, ReadTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        // Refills only when the buffer is empty, taking at most one buffer's worth; the copy below
        // may hand out less than was asked for.
        if (m_c.bufferPos == m_c.bufferLen) {
            if (m_c.dropped || !is_readable())
                return -1;
            const ssize_t n = m_c.ssl ? SSL_read(m_c.ssl, m_c.buffer, int(sizeof m_c.buffer))
                                      : ::recv(m_c.fd, m_c.buffer, sizeof m_c.buffer, 0);
            if (n <= 0)
                return n < 0 ? -1 : 0;
            m_c.bufferPos = 0;
            m_c.bufferLen = size_t(n);
        }
        const size_t n = std::min(size, m_c.bufferLen - m_c.bufferPos);
        std::memcpy(ptr, m_c.buffer + m_c.bufferPos, n);
        m_c.bufferPos += n;
        // Every byte handed to httplib is appended to consumed, so handle() later sees the request
        // line, headers and body exactly as sent.
        m_c.consumed.append(ptr, qsizetype(n));
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // Once write() has sent the fake reply, httplib's own response is reported as written but
        // discarded.
        if (m_c.replied)
            return ssize_t(size);
        return m_c.writeAll(ptr, size) ? ssize_t(size) : -1;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        // Fixed addresses; the real peer is never looked up.
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return m_c.fd; }

private:
    static constexpr int ReadTimeoutMs = 5000;
    Connection &m_c;
};

} // namespace

// ---- the server

struct HttpsFake::Private : public httplib::Server
{
    Scheme scheme = Scheme::Https;
    QTemporaryDir folder;
    QString caFile;
    SSL_CTX *ctx = nullptr;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    QHash<QByteArray, FakeHandler> routes; // "METHOD path"
    FakeHandler fallback;
    QList<FakeRequest> requests;
    // These counters are updated under mutex on connection threads and read by the test thread
    // through failedHandshakes() and connectionCount().
    int failedHandshakes = 0;
    int connections = 0;

    ~Private() override
    {
        if (ctx)
            SSL_CTX_free(ctx);
    }

    // True while httplib's listening socket svr_sock_ is set, so keep-alive waits end once the
    // server shuts it.
    bool running() const { return svr_sock_ != INVALID_SOCKET; }

    // Sleeps, but wakes when the fake stops; false then.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns true as soon as stopping is set, so pause returns
        // false early; a spurious wake-up just keeps waiting.
        return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Waits for the next request on a kept-alive connection.
    bool waitForRequest(const Connection &c)
    {
        using namespace std::chrono;
        // Polls in 50 ms steps for at most 5 seconds, so an idle kept-alive connection is closed
        // after that, and a stopping server is noticed within about 50 ms.
        const auto deadline = steady_clock::now() + seconds(5);
        while (running() && steady_clock::now() < deadline) {
            if (c.hasBuffered() || c.waitFor(POLLIN, 50))
                return true;
        }
        return false;
    }

    // Replaces httplib's per-connection handling: one handshake, then up to 100 requests parsed by
    // httplib's process_request over ConnectionStream.
    bool process_and_close_socket(socket_t sock) override
    {
        {
            std::lock_guard lock(mutex);
            ++connections;
        }
        Connection c;
        c.fd = sock;
        bool ok = true;
        if (ctx) {
            c.ssl = SSL_new(ctx);
            SSL_set_fd(c.ssl, sock);
            // A 5-second receive timeout bounds SSL_accept for clients that connect but never
            // handshake; it is cleared right after, so later waits rely on poll instead.
            timeval handshakeTimeout{5, 0};
            setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &handshakeTimeout, sizeof handshakeTimeout);
            if (SSL_accept(c.ssl) != 1) {
                // A failed handshake is counted and its error queue cleared so it cannot surface
                // in later OpenSSL calls on this thread; no request is read.
                ERR_clear_error();
                std::lock_guard lock(mutex);
                ++failedHandshakes;
                ok = false;
            }
            timeval none{0, 0};
            setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        }
        if (ok) {
            currentConnection = &c;
            ConnectionStream stream(c);
            // left counts down from 100, and on the hundredth request left == 1 tells
            // process_request that this is the last one on the connection.
            for (int left = 100; left > 0 && waitForRequest(c); --left) {
                // consumed and replied belong to one request; clearing them keeps one request's
                // bytes out of the next record.
                c.consumed.clear();
                c.replied = false;
                bool closed = false;
                const bool handled = process_request(stream, left == 1, closed, [](httplib::Request &) {});
                // The loop ends on a parse failure, a close noticed by httplib, a reply that asked
                // to close, or a dropped connection.
                if (!handled || closed || c.closeAfter || c.dropped)
                    break;
            }
            currentConnection = nullptr;
        }
        if (c.ssl) {
            // close_notify is sent only after a good handshake and when the reply did not drop the
            // connection, so a drop stays an abrupt cut.
            if (ok && !c.dropped)
                SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
            ERR_clear_error();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Called through the route lambdas on the connection's thread once httplib has parsed the
    // head; reader is null for GET and OPTIONS.
    void handle(const httplib::Request &req, const httplib::ContentReader *reader)
    {
        Connection &c = *currentConnection;
        QByteArray body;
        // Reading through httplib's reader is what pulls the body bytes through ConnectionStream
        // into consumed, so this comes before parsing consumed.
        if (reader) {
            auto collect = [&body](const char *data, size_t size) {
                body.append(data, qsizetype(size));
                return true;
            };
            // Multipart bodies are read and discarded here; the parts are taken from consumed
            // further down.
            if (req.is_multipart_form_data())
                (*reader)([](const httplib::MultipartFormData &) { return true; },
                          [](const char *, size_t) { return true; });
            else
                (*reader)(collect);
        }

        FakeRequest r;
        r.overTls = c.ssl != nullptr;
        // Head lines are split at LF only; the request line is trimmed of its CR here, and the
        // other lines go to ParseHeaderLines as they are.
        const qsizetype headEnd = c.consumed.indexOf("\r\n\r\n");
        QList<QByteArray> lines = c.consumed.left(headEnd).split('\n');
        r.requestLine = lines.takeFirst().trimmed();
        // E.g. "POST /v1/listen?x=1 HTTP/1.1" gives method POST, path /v1/listen, query x=1 and
        // version HTTP/1.1; missing words come out empty.
        const QList<QByteArray> words = r.requestLine.split(' ');
        r.method = words.value(0);
        r.target = words.value(1);
        r.version = words.value(2);
        const qsizetype question = r.target.indexOf('?');
        r.path = question < 0 ? r.target : r.target.left(question);
        r.query = question < 0 ? QByteArray() : r.target.mid(question + 1);
        r.headers = ParseHeaderLines(lines);
        const QByteArray contentType = r.header("Content-Type");
        if (req.is_multipart_form_data()) {
            // The wire bytes, so the parts come out in the order sent.
            const QByteArray wire = c.consumed.mid(headEnd + 4);
            // A chunked multipart body is dechunked first, so ParseMultipart sees the plain
            // payload.
            r.body = r.header("Transfer-Encoding").toLower().contains("chunked") ? Dechunk(wire) : wire;
            r.parts = ParseMultipart(contentType, r.body);
        } else {
            r.body = body;
        }

        FakeHandler handler;
        {
            std::lock_guard lock(mutex);
            // The request is recorded before its handler runs, so it shows in requests() even when
            // the reply is delayed or dropped.
            requests.append(r);
            // An exact "METHOD path" match wins; otherwise the fallback is used, and with no
            // fallback the reply is a 404 "no route".
            handler = routes.value(r.method + ' ' + r.path, fallback);
        }
        // The handler runs outside the lock, so it may call route() or other locking members
        // without deadlocking.
        write(c, r, handler ? handler(r) : FakeReply::text(404, "no route"));
    }

    void write(Connection &c, const FakeRequest &r, const FakeReply &reply)
    {
        // Set before anything is written, so httplib's later response is swallowed even when this
        // reply is cut short.
        c.replied = true;
        // A raw reply goes out verbatim with no head added, ignoring delay, drop and trickle
        // settings, and the connection closes after it.
        if (!reply.raw.isEmpty()) {
            c.writeAll(reply.raw.constData(), size_t(reply.raw.size()));
            c.closeAfter = true;
            return;
        }
        // A delay cut short by the fake stopping drops the connection instead of answering.
        if (reply.delayMs > 0 && !pause(reply.delayMs)) {
            c.drop();
            return;
        }
        if (reply.drop == FakeReply::Drop::BeforeReply) {
            c.drop();
            return;
        }

        QByteArray head = reply.protocol + ' ' + QByteArray::number(reply.status) + ' ' +
                          (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // Content-Length is added only when the reply sets neither it nor Transfer-Encoding, so a
        // reply carrying its own framing headers is left as it is.
        if (HeaderValue(reply.headers, "Content-Length").isNull() &&
            HeaderValue(reply.headers, "Transfer-Encoding").isNull())
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        const QByteArray connection = r.header("Connection").toLower();
        // HTTP/1.0 requests close unless they ask for keep-alive, and other versions close only
        // when they ask for close; e.g. an HTTP/1.0 request with no Connection header sets
        // closeAfter.
        if (r.version == "HTTP/1.0" ? !connection.contains("keep-alive") : connection.contains("close"))
            c.closeAfter = true;
        if (reply.protocol == "HTTP/1.0")
            c.closeAfter = true;
        // Connection: close is announced only when the reply has no Connection header of its own.
        if (c.closeAfter && HeaderValue(reply.headers, "Connection").isNull())
            head += "Connection: close\r\n";
        head += "\r\n";
        if (!c.writeAll(head.constData(), size_t(head.size())))
            return;

        // A HEAD reply keeps its headers, Content-Length included, but sends no body.
        const QByteArray body = r.method == "HEAD" ? QByteArray() : reply.body;
        if (reply.drop == FakeReply::Drop::InBody) {
            // Half the body, rounded down: a 101-byte body sends 50 bytes before the cut.
            c.writeAll(body.constData(), size_t(body.size() / 2));
            c.drop();
            return;
        }
        if (reply.trickleMs <= 0) {
            c.writeAll(body.constData(), size_t(body.size()));
            return;
        }
        // Trickling sends pieceSize bytes (at least 1) with trickleMs between pieces and no pause
        // before the first; e.g. 10 bytes in pieces of 4 go out as 4, 4 and 2 after two pauses.
        const qsizetype piece = std::max(1, reply.pieceSize);
        for (qsizetype pos = 0; pos < body.size(); pos += piece) {
            // A stop during a pause or a failed write drops the connection.
            if ((pos > 0 && !pause(reply.trickleMs)) ||
                !c.writeAll(body.constData() + pos, size_t(std::min(piece, body.size() - pos)))) {
                c.drop();
                return;
            }
        }
    }
};

// ---- FakeRequest, FakeReply

QByteArray FakeRequest::header(const QByteArray &name) const
{
    return HeaderValue(headers, name);
}

QList<QByteArray> FakeRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

QList<QByteArray> FakeRequest::partNames() const
{
    QList<QByteArray> names;
    for (const FakePart &part : parts)
        names.append(part.name);
    return names;
}

FakeReply FakeReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    // An empty contentType adds no header at all.
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeReply FakeReply::json(int status, const QByteArray &body)
{
    return text(status, body, "application/json");
}

// ---- HttpsFake

QStringList HttpsFake::defaultHostNames()
{
    return {
        QStringLiteral("api.openai.com"),
        QStringLiteral("api.deepgram.com"),
        QStringLiteral("*.api.cognitive.microsoft.com"),
        QStringLiteral("*.stt.speech.microsoft.com"),
        QStringLiteral("*.speech-to-text.watson.cloud.ibm.com"),
        // instance addresses are api.<location>.speech-to-text...: a wildcard covers one label only
        QStringLiteral("api.eu-gb.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.eu-de.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.us-south.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.us-east.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.au-syd.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.jp-tok.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("api.kr-seo.speech-to-text.watson.cloud.ibm.com"),
        QStringLiteral("www.kestrova.com"),
        QStringLiteral("localhost"),
        QStringLiteral("127.0.0.1"),
    };
}

HttpsFake::HttpsFake(Scheme scheme, const QStringList &hostNames) : d(std::make_unique<Private>())
{
    // Writing to a connection the client has already reset must fail with EPIPE, not end the
    // test process.
    std::signal(SIGPIPE, SIG_IGN);
    d->scheme = scheme;
    // Only HTTPS needs certificates; an HTTP fake leaves ctx null, so its connections skip the
    // handshake.
    if (scheme == Scheme::Https) {
        if (!d->folder.isValid())
            throw std::runtime_error("HttpsFake: no temporary folder");
        // The certificate files are written into the temporary folder, which lives as long as the
        // fake.
        const TestCertificates certificates(d->folder.path(), hostNames);
        d->caFile = certificates.caFile();
        d->ctx = SSL_CTX_new(TLS_server_method());
        // Versions below TLS 1.2 are refused, and any setup failure throws.
        if (!d->ctx || SSL_CTX_set_min_proto_version(d->ctx, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_file(d->ctx,
                                         QFile::encodeName(certificates.certificateFile()).constData(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(d->ctx, QFile::encodeName(certificates.keyFile()).constData(),
                                        SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("HttpsFake: cannot set up TLS");
    }

    Private *p = d.get();
    auto plain = [p](const httplib::Request &req, httplib::Response &) { p->handle(req, nullptr); };
    auto withBody = [p](const httplib::Request &req, httplib::Response &,
                        const httplib::ContentReader &reader) { p->handle(req, &reader); };
    // The pattern .* matches every path, so all routing happens in handle().
    const std::string any = ".*";
    p->Get(any, plain);
    p->Options(any, plain);
    p->Post(any, withBody);
    p->Put(any, withBody);
    p->Patch(any, withBody);
    p->Delete(any, withBody);

    // Binds a free port on the loopback address only.
    d->port = p->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("HttpsFake: cannot listen on 127.0.0.1");
    // listen_after_bind blocks on the new thread until stop().
    d->thread = std::thread([p] { p->listen_after_bind(); });
    // stop() only reaches a server that is already listening
    while (!p->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsFake::~HttpsFake()
{
    {
        // stopping is set under the lock and then notified, so a pause or trickle on a connection
        // thread returns at once and drops its connection before stop() and the join.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    d->stop();
    if (d->thread.joinable())
        d->thread.join();
}

HttpsFake::Scheme HttpsFake::scheme() const
{
    return d->scheme;
}

int HttpsFake::port() const
{
    return d->port;
}

QString HttpsFake::caFile() const
{
    return d->caFile;
}

HttpConnectTo HttpsFake::connectTo(int fromPort) const
{
    return HttpConnectTo{QString(), fromPort, QStringLiteral("127.0.0.1"), d->port};
}

HttpClient::Options HttpsFake::clientOptions() const
{
    HttpClient::Options options;
    // Clients get the fake's CA as an extra trust root and have their connections sent to this
    // port; caFile is set only for HTTPS.
    options.extraCaFile = d->caFile;
    options.connectTo = {connectTo()};
    return options;
}

void HttpsFake::route(const QByteArray &method, const QByteArray &path, FakeHandler handler)
{
    std::lock_guard lock(d->mutex);
    // A later route for the same method and path replaces the earlier one, which is how
    // DeepgramFake::answer swaps replies.
    d->routes.insert(method + ' ' + path, std::move(handler));
}

void HttpsFake::setFallback(FakeHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(handler);
}

QList<FakeRequest> HttpsFake::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int HttpsFake::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

FakeRequest HttpsFake::lastRequest() const
{
    std::lock_guard lock(d->mutex);
    // An empty log gives a default-constructed FakeRequest.
    return d->requests.isEmpty() ? FakeRequest() : d->requests.constLast();
}

void HttpsFake::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

int HttpsFake::failedHandshakes() const
{
    std::lock_guard lock(d->mutex);
    return d->failedHandshakes;
}

int HttpsFake::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    return d->connections;
}
