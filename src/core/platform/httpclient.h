#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringConverter>
#include <functional>
#include <memory>
#include <stdexcept>

// One HTTP(S) exchange over libcurl, blocking, meant to run on a worker thread.
//
// TLS is always verified: the server's certificate against the system's CA store and its
// host name against the URL, TLS 1.2 at least. Only http and https URLs are accepted, and a
// redirect never leads from https to plain http. Response statuses are never errors here:
// every status comes back as a response and each caller decides what a refusal means.
//
// A request that carries a key (HttpRequest::carriesKey, or an Authorization header) goes over
// https only and follows a redirect only to the same scheme, host and port; anything else is
// refused before a byte goes out. An answer's body is kept in memory up to
// HttpRequest::maxResponseBytes; a longer one ends the transfer while it arrives.

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

enum class HttpVersion
{
    Http10,
    Http11
};

// One part of a multipart/form-data body. A file part is streamed from disk while it is sent.
struct HttpFormPart
{
    QByteArray name;
    QByteArray data;        // content of a text field
    QString filePath;       // set for a file part
    QString fileName;       // file part: sent as filename=; empty = the file's own name
    QByteArray contentType; // empty: none for a text field, guessed from the file name for a file

    static HttpFormPart field(const QByteArray &name, const QByteArray &value);
    static HttpFormPart file(const QByteArray &name, const QString &path, const QByteArray &contentType = {},
                             const QString &fileName = {});
};

struct HttpRequest
{
    enum class BodyKind
    {
        None,
        Bytes,
        File,
        Multipart
    };

    QByteArray method = QByteArrayLiteral("GET");
    QString url;
    // Sent in this order, after Host, User-Agent and Accept and before Content-Length, which curl writes.
    // A header given here replaces curl's own of the same name. No Content-Type is sent
    // unless one is given here (a multipart body brings its own).
    HttpHeaders headers;
    // An API key travels in a header or the URL: the request goes over https only and never
    // follows a redirect to another host. An Authorization header counts as a key as well.
    bool carriesKey = false;

    BodyKind bodyKind = BodyKind::None;
    QByteArray body;               // BodyKind::Bytes
    QString bodyFile;              // BodyKind::File: streamed, Content-Length = the file's size
    QList<HttpFormPart> formParts; // BodyKind::Multipart

    int connectTimeoutMs = 0; // 0: curl's default
    // Longest wait for the server once connected: the transfer fails when no byte moved in
    // either direction for this long. A long upload that keeps moving is never cut by it.
    int responseTimeoutMs = 0;    // 0: wait for ever
    bool followRedirects = false; // with a key: to the same scheme, host and port only
    HttpVersion version = HttpVersion::Http11;
    // Offers gzip and deflate and inflates the answer.
    bool decompress = false;
    // Largest body kept, counted after inflating; a longer answer fails with Kind::TooLarge.
    qint64 maxResponseBytes = 32 * 1024 * 1024;

    void setBody(const QByteArray &bytes);
    void setBodyFile(const QString &path);
    void setMultipart(const QList<HttpFormPart> &parts);
};

struct HttpResponse
{
    QByteArray protocolVersion; // "HTTP/1.1", "HTTP/1.0"
    int status = 0;
    QByteArray reason;
    HttpHeaders headers; // of the final response, in the order received
    QByteArray body;
    QString effectiveUrl; // the last URL after redirects

    // First header of that name (case ignored), or a null QByteArray.
    QByteArray header(const QByteArray &name) const;
    // The charset parameter of Content-Type, lower case; empty when there is none. A quoted value
    // is unescaped, and a ';' inside another parameter's quoted value separates nothing.
    QByteArray charset() const;
    // The body decoded by the charset that Content-Type names, else by `fallback`.
    // A named charset this system cannot decode also falls back. UTF-16 and UTF-32 without a
    // byte order in the name follow the body's byte-order mark, and are big-endian without one.
    QString text(QStringConverter::Encoding fallback = QStringConverter::Utf8) const;
    // "HTTP/1.1 404 Not Found"
    QString statusLine() const;
};

class HttpError : public std::runtime_error
{
public:
    enum class Kind
    {
        Transport, // name lookup, connection, TLS, protocol: curl's own message
        Timeout,   // connect time-out or response time-out
        Cancelled, // CancelToken::cancel()
        File,      // a body file could not be opened; nothing was sent
        Request,   // the request itself is unusable (bad header)
        Refused,   // a key would go over plain http or to another host; nothing went there
        TooLarge,  // the body grew past HttpRequest::maxResponseBytes
    };

    HttpError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Shared, thread-safe stop flag. Copies share the flag; cancel() may be called from any
// thread and ends a running send() promptly with HttpError::Kind::Cancelled.
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    struct State;

private:
    friend class HttpClient;
    std::shared_ptr<State> m_state;
};

struct HttpProgress
{
    qint64 uploaded = 0;
    qint64 uploadTotal = 0; // 0 when unknown
    qint64 downloaded = 0;
    qint64 downloadTotal = 0; // 0 when unknown
};
using HttpProgressCallback = std::function<void(const HttpProgress &)>;

// Adds one line of a response head as curl hands it over, line ending included. Every status
// line starts a new response (an interim 100 Continue or a redirect that is followed), so only
// the final one is kept; a folded line continues the value before it.
void ReadHeaderLine(HttpResponse &response, QByteArray line);

// `text` as it stands when it has at most `maxCharacters` UTF-16 units, else its start (a
// surrogate pair is never split) and "\n…", so an answer of any size fits in a message box.
QString ShortenForDisplay(const QString &text, qsizetype maxCharacters = 2000);

// Redirects connections meant for host:port to another address while the URL, the Host
// header and the name checked in the certificate stay as they are (curl's CONNECT_TO).
// An empty host or a port of 0 matches any.
struct HttpConnectTo
{
    QString host;
    int port = 0;
    QString toHost;
    int toPort = 0;
};

class HttpClient
{
public:
    struct Options
    {
        // PEM file of one more CA to trust besides the system store (tests).
        QString extraCaFile;
        // Loopback redirections (tests). When present, no proxy is used.
        QList<HttpConnectTo> connectTo;
        QByteArray userAgent = QByteArrayLiteral("Voxtrel");
    };

    HttpClient();
    explicit HttpClient(Options options);

    const Options &options() const { return m_options; }

    // Sends the request and waits for the whole answer. Throws HttpError on any failure of
    // the transfer; an HTTP error status is not a failure. `progress` is called on this thread.
    HttpResponse send(const HttpRequest &request, const HttpProgressCallback &progress = {},
                      const CancelToken &cancel = CancelToken()) const;

    // Name and version of the TLS library that curl uses, e.g. "OpenSSL/3.0.11".
    static QString tlsLibrary();

private:
    Options m_options;
};
