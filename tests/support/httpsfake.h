#pragma once

#include "platform/httpclient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One part of a multipart/form-data body as the fake received it.
struct FakePart
{
    QByteArray name;
    QByteArray fileName; // the filename= parameter; empty when absent
    bool hasFileName = false;
    QByteArray contentType; // empty when the part has no Content-Type
    HttpHeaders headers;    // all headers of the part, in order
    QByteArray data;
};

// A request exactly as it arrived.
struct FakeRequest
{
    QByteArray requestLine; // "POST /v1/listen?x=1 HTTP/1.0"
    QByteArray method;
    QByteArray target; // path and query as on the request line
    QByteArray path;
    QByteArray query;      // after '?', not decoded; empty when none
    QByteArray version;    // "HTTP/1.1"
    HttpHeaders headers;   // in order, names as sent
    QByteArray body;       // the entity, chunked transfer coding removed
    QList<FakePart> parts; // filled for multipart/form-data, in order
    bool overTls = false;

    // First header of that name (case ignored), or a null QByteArray.
    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    QList<QByteArray> partNames() const; // of the multipart body, in order
};

// What the fake answers. By default a complete HTTP/1.1 response with Content-Length.
struct FakeReply
{
    enum class Drop
    {
        No,
        BeforeReply, // close the connection instead of answering
        InBody,      // send the head and half of the body, then close
    };

    int status = 200;
    QByteArray reason;   // empty: the usual phrase for the status
    HttpHeaders headers; // written in this order; Content-Length is added unless present
    QByteArray body;
    QByteArray protocol = QByteArrayLiteral("HTTP/1.1");
    int delayMs = 0;   // wait before answering (cut short when the fake stops)
    int trickleMs = 0; // send the body in pieces with this pause between them
    int pieceSize = 1; // size of those pieces
    Drop drop = Drop::No;
    QByteArray raw; // when set: written as it stands instead of all the above, then the connection closes

    static FakeReply text(int status, const QByteArray &body,
                          const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    static FakeReply json(int status, const QByteArray &body);
};

using FakeHandler = std::function<FakeReply(const FakeRequest &)>;

// A real HTTP or HTTPS server on 127.0.0.1 and a free port, running on its own threads, for
// tests of everything that talks to a web service. The HTTPS variant makes its own CA and a
// server certificate for the production host names, so a client built from clientOptions()
// keeps production URLs while its connections land here. Every request is recorded.
//
// Routes are looked up by method and path (without the query); a request without a route
// gets the fallback handler, which answers 404 unless replaced. Handlers run on the
// server's threads and must not touch the test's Qt objects.
class HttpsFake
{
public:
    enum class Scheme
    {
        Https,
        Http
    };

    explicit HttpsFake(Scheme scheme = Scheme::Https, const QStringList &hostNames = defaultHostNames());
    ~HttpsFake();
    HttpsFake(const HttpsFake &) = delete;
    HttpsFake &operator=(const HttpsFake &) = delete;

    // The cloud services' and the maker's hosts, localhost and 127.0.0.1.
    static QStringList defaultHostNames();

    Scheme scheme() const;
    int port() const;
    QString caFile() const; // empty for plain HTTP

    // Sends connections for `fromPort` (0: any port) of any host to this fake.
    HttpConnectTo connectTo(int fromPort = 0) const;
    // A client that trusts this fake's CA and sends every connection here.
    HttpClient::Options clientOptions() const;

    void route(const QByteArray &method, const QByteArray &path, FakeHandler handler);
    void setFallback(FakeHandler handler);

    QList<FakeRequest> requests() const;
    int requestCount() const;
    FakeRequest lastRequest() const; // the fake has had at least one request
    void clearRequests();
    // TLS handshakes that failed, as when a client refuses the certificate.
    int failedHandshakes() const;
    // Connections accepted, whether or not a handshake or a request followed.
    int connectionCount() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
