/*
 * Sends one HTTP request with libcurl and gives back the final response. HttpClient::send checks
 * the headers, then sets up a fresh easy handle: URL and protocols, TLS with an optional extra CA,
 * connect-to overrides, and a body from bytes, a file or a multipart form. It drives the handle
 * through its own multi handle, so the loop can poll, enforce an idle response timeout and be
 * woken by a CancelToken. All curl callbacks share one Transfer, which gathers the response head
 * and body, feeds a file body, reports progress and keeps a callback's exception to rethrow after
 * the loop.
 */
#include "platform/httpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Longest sleep of the transfer loop; cancellation also wakes it at once.
constexpr int MaxPollMs = 100;
constexpr long MaxRedirects = 20;

// Runs curl_global_init once per process, whichever thread first builds a client or asks for the
// TLS library.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};
struct X509Deleter
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

class Slist
{
public:
    void append(const QByteArray &line)
    {
        // On failure curl_slist_append returns null and leaves the old list intact, so ownership
        // moves only after success. When a list exists it returns the same head, so the release
        // stops reset from freeing it.
        curl_slist *grown = curl_slist_append(m_list.get(), line.constData());
        if (!grown)
            throw std::bad_alloc();
        m_list.release();
        m_list.reset(grown);
    }
    curl_slist *get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

bool isTokenChar(char c)
{
    // RFC 9110 tchar
    static const QByteArray extra = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

void checkHeader(const QByteArray &name, const QByteArray &value)
{
    // Names must be non-empty tokens and values must hold no CR, LF or NUL, so no header can end
    // early or add a line; e.g. the name "X Id" fails because of its space.
    const bool nameOk = !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenChar);
    const bool valueOk = !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
    if (!nameOk || !valueOk)
        throw HttpError(HttpError::Kind::Request,
                        QStringLiteral("Invalid HTTP header: %1").arg(QString::fromLatin1(name)));
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    // Case-insensitive, as HTTP header names are.
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void checkReadable(const QString &path)
{
    // Opened and closed at once only so that an unreadable form file fails as a File error with
    // its reason before the transfer starts.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(HttpError::Kind::File,
                        QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
}

std::vector<X509Ptr> readCaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(HttpError::Kind::File,
                        QStringLiteral("Cannot open CA file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray pem = file.readAll();
    // The BIO reads straight from the buffer of pem, which lives until the function returns.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  BIO_free);
    std::vector<X509Ptr> certs;
    // Reads PEM certificates until the first read that fails; that last read leaves an error on
    // OpenSSL's queue, which the following ERR_clear_error empties.
    while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert);
    ERR_clear_error();
    // A file without a certificate is an error, not an empty addition.
    if (certs.empty())
        throw HttpError(HttpError::Kind::File, QStringLiteral("No certificate in CA file \"%1\"").arg(path));
    return certs;
}

// Called by curl once the TLS context holds the default verify locations: the extra CA is
// added to them, not put in their place.
CURLcode addExtraCa(CURL *, void *sslctx, void *userptr)
{
    // The context's own store; X509_STORE_add_cert takes its own reference, so the vector keeps
    // ownership of each certificate.
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslctx));
    for (const X509Ptr &cert : *static_cast<const std::vector<X509Ptr> *>(userptr))
        X509_STORE_add_cert(store, cert.get()); // a duplicate is harmless
    // Clears any add error, so it cannot surface in a later TLS error.
    ERR_clear_error();
    return CURLE_OK;
}

QByteArray connectToEntry(const HttpConnectTo &c)
{
    QByteArray to = c.toHost.toUtf8();
    // An IPv6 literal is bracketed unless it already is, so its colons do not split the entry's
    // fields.
    if (to.contains(':') && !to.startsWith('['))
        to = '[' + to + ']';
    // Builds curl's HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT entry, with a zero port left empty;
    // e.g. host "example.com", port 443, toHost "::1", toPort 0 gives "example.com:443:[::1]:".
    return c.host.toUtf8() + ':' + (c.port ? QByteArray::number(c.port) : QByteArray()) + ':' + to + ':' +
           (c.toPort ? QByteArray::number(c.toPort) : QByteArray());
}

// Everything the curl callbacks of one transfer share.
struct Transfer
{
    HttpResponse response;
    // Points at send's progress argument, which outlives the transfer.
    const HttpProgressCallback *progress = nullptr;
    // A copy that shares its state with the caller's token.
    CancelToken cancel;
    // Set when the progress callback throws; send rethrows it once curl has returned.
    std::exception_ptr callbackError;
    HttpProgress last;
    // Null unless the body is a file.
    QFile *bodyFile = nullptr;
};

// One line of a response head. Every status line starts a new response (an interim
// 100 Continue or a redirect that is followed): only the final one is kept.
void readHeaderLine(HttpResponse &response, QByteArray line)
{
    // curl passes each line with its CR LF.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        const qsizetype firstSpace = line.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
        // Drops everything gathered for the earlier response.
        response = HttpResponse();
        // e.g. "HTTP/1.1 404 Not Found" gives version "HTTP/1.1", status 404 and reason "Not
        // Found"; "HTTP/2 200" has no second space, so mid takes the rest for the status and the
        // reason is empty.
        response.protocolVersion = firstSpace < 0 ? line : line.left(firstSpace);
        response.status =
            line.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1).toInt();
        response.reason = secondSpace < 0 ? QByteArray() : line.mid(secondSpace + 1);
    } else if (line.isEmpty()) {
        // The blank line that ends a head adds nothing.
        return;
    } else if ((line.startsWith(' ') || line.startsWith('\t')) && !response.headers.isEmpty()) {
        // obsolete line folding: the line continues the previous value
        response.headers.last().second += ' ' + line.trimmed();
    } else {
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, is dropped; name and value are
        // trimmed.
        if (colon > 0)
            response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
}

size_t onHeader(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<Transfer *>(userdata);
    readHeaderLine(t->response, QByteArray(buffer, qsizetype(size * count)));
    // Returning the full count tells curl the data was taken; any other count aborts the transfer.
    return size * count;
}

size_t onBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<Transfer *>(userdata);
    // The whole body is kept in memory.
    t->response.body.append(data, qsizetype(size * count));
    return size * count;
}

size_t onReadFile(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<Transfer *>(userdata);
    const qint64 n = t->bodyFile->read(buffer, qint64(size * count));
    // Zero at end of file ends the upload; a read error aborts the transfer.
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int onSeekFile(void *userdata, curl_off_t offset, int origin)
{
    auto *t = static_cast<Transfer *>(userdata);
    // Only absolute seeks are supported; curl asks for one when it must send the body again.
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return t->bodyFile->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int onProgress(void *userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(userdata);
    // A non-zero return aborts with CURLE_ABORTED_BY_CALLBACK, which send reports as Cancelled
    // when the token is set.
    if (t->cancel.isCancelled())
        return 1;
    const HttpProgress now{ulnow, ultotal, dlnow, dltotal};
    // curl also calls this when nothing has moved; the user callback runs only when one of the
    // four counts changed.
    if (*t->progress &&
        (now.uploaded != t->last.uploaded || now.uploadTotal != t->last.uploadTotal ||
         now.downloaded != t->last.downloaded || now.downloadTotal != t->last.downloadTotal)) {
        t->last = now;
        try {
            (*t->progress)(now);
        } catch (...) {
            // Exceptions must not cross curl's C frames: stop here, rethrow after the transfer.
            t->callbackError = std::current_exception();
            // The abort ends the transfer, and send then rethrows the stored exception.
            return 1;
        }
    }
    return 0;
}

} // namespace

// ---- CancelToken

struct CancelToken::State
{
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // Multi handles of the transfers now running with this token, guarded by mutex.
    std::vector<CURLM *> waiting;
};

// Each new token has fresh state; copies share it, so cancelling any copy cancels them all.
CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    // The flag is set before the lock is taken, so a transfer that registers later still sees it
    // at its next check.
    m_state->cancelled = true;
    std::lock_guard lock(m_state->mutex);
    // curl_multi_wakeup may be called from another thread and makes a sleeping curl_multi_poll
    // return at once.
    for (CURLM *multi : m_state->waiting)
        curl_multi_wakeup(multi);
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

namespace {

// Lets cancel() wake a transfer that sleeps in curl_multi_poll.
class WakeRegistration
{
public:
    // send declares this after the multi handle and the Detach guard, so it unregisters first and
    // cancel() never wakes a freed handle.
    WakeRegistration(CancelToken::State &state, CURLM *multi) : m_state(state), m_multi(multi)
    {
        std::lock_guard lock(m_state.mutex);
        m_state.waiting.push_back(m_multi);
    }
    ~WakeRegistration()
    {
        std::lock_guard lock(m_state.mutex);
        std::erase(m_state.waiting, m_multi);
    }
    WakeRegistration(const WakeRegistration &) = delete;
    WakeRegistration &operator=(const WakeRegistration &) = delete;

private:
    CancelToken::State &m_state;
    CURLM *m_multi;
};

} // namespace

// ---- HttpError, HttpFormPart, HttpRequest

HttpError::HttpError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

HttpFormPart HttpFormPart::field(const QByteArray &name, const QByteArray &value)
{
    HttpFormPart part;
    part.name = name;
    part.data = value;
    return part;
}

HttpFormPart HttpFormPart::file(const QByteArray &name, const QString &path, const QByteArray &contentType,
                                const QString &fileName)
{
    // A file part sends the file's contents; an empty fileName is replaced by the path's file name
    // when the request is sent.
    HttpFormPart part;
    part.name = name;
    part.filePath = path;
    part.contentType = contentType;
    part.fileName = fileName;
    return part;
}

void HttpRequest::setBody(const QByteArray &bytes)
{
    // Each setter picks the body kind, and the last call wins; the other body fields stay but send
    // ignores them.
    bodyKind = BodyKind::Bytes;
    body = bytes;
}

void HttpRequest::setBodyFile(const QString &path)
{
    bodyKind = BodyKind::File;
    bodyFile = path;
}

void HttpRequest::setMultipart(const QList<HttpFormPart> &parts)
{
    bodyKind = BodyKind::Multipart;
    formParts = parts;
}

// ---- HttpClient

HttpClient::HttpClient() : HttpClient(Options()) {}

HttpClient::HttpClient(Options options) : m_options(std::move(options))
{
    // Building any client sets up curl's globals the first time.
    initCurlOnce();
}

QString HttpClient::tlsLibrary()
{
    initCurlOnce();
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    // Empty when curl has no TLS library.
    return info->ssl_version ? QString::fromLatin1(info->ssl_version) : QString();
}

HttpResponse HttpClient::send(const HttpRequest &request, const HttpProgressCallback &progress,
                              const CancelToken &cancel) const
{
    // An already cancelled token fails before any handle is made.
    if (cancel.isCancelled())
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Operation cancelled"));

    // Every header is checked before curl is touched, so a bad one never reaches the wire.
    for (const auto &[name, value] : request.headers)
        checkHeader(name, value);

    std::unique_ptr<CURL, EasyDeleter> easyHolder(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multiHolder(curl_multi_init());
    if (!easyHolder || !multiHolder)
        throw HttpError(HttpError::Kind::Transport, QStringLiteral("Cannot start an HTTP transfer"));
    CURL *easy = easyHolder.get();

    Transfer t;
    t.progress = &progress;
    t.cancel = cancel;
    // curl writes its detailed message here; as a local of send it outlives the transfer.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals, since send may run on any thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

    // URL: percent-encode what a URI requires; curl rejects anything that is not http(s).
    const QUrl url(request.url, QUrl::TolerantMode);
    // A URL that QUrl cannot read is passed as typed, and curl rejects it.
    const QByteArray encodedUrl = url.isValid() ? url.toEncoded() : request.url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, encodedUrl.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // A redirect from https may only lead to https; a plain http request may be redirected to
    // either.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     request.version == HttpVersion::Http10 ? long(CURL_HTTP_VERSION_1_0)
                                                            : long(CURL_HTTP_VERSION_1_1));
    // Zero or less leaves curl's own connect timeout.
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    if (request.decompress)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!m_options.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_options.userAgent.constData());

    // TLS: verified against the system store, host name checked, TLS 1.2 at least.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the host name to match the certificate.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    std::vector<X509Ptr> extraCa;
    if (!m_options.extraCaFile.isEmpty()) {
        extraCa = readCaFile(m_options.extraCaFile);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        // extraCa lives until send returns, after the transfer that reads it.
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &extraCa);
        // The extra CA is added to the store; keep it out of any store shared between transfers.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    Slist connectTo;
    if (!m_options.connectTo.isEmpty()) {
        for (const HttpConnectTo &c : m_options.connectTo)
            connectTo.append(connectToEntry(c));
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get());
        // An empty proxy turns proxies off, including those from the environment, so the
        // connect-to target is reached directly.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }

    // Method and body.
    const QByteArray method = request.method.toUpper();
    // Declared before the loop, so it stays open while onReadFile reads it.
    QFile bodyFile;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    bool sendsBody = true;
    switch (request.bodyKind) {
    case HttpRequest::BodyKind::None:
        // Without a body, GET and HEAD send none, POST sends an empty body of length 0, and any
        // other method sends none.
        if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            sendsBody = false;
        } else if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            sendsBody = false;
        } else if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        } else {
            sendsBody = false;
        }
        break;
    case HttpRequest::BodyKind::Bytes:
        // CURLOPT_POSTFIELDS keeps only the pointer, and the request outlives the transfer; the
        // explicit size lets the body hold NUL bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
        break;
    case HttpRequest::BodyKind::File:
        bodyFile.setFileName(request.bodyFile);
        if (!bodyFile.open(QIODevice::ReadOnly))
            throw HttpError(
                HttpError::Kind::File,
                QStringLiteral("Cannot open file \"%1\": %2").arg(request.bodyFile, bodyFile.errorString()));
        t.bodyFile = &bodyFile;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The known size lets curl send a Content-Length instead of chunking.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyFile.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, onReadFile);
        curl_easy_setopt(easy, CURLOPT_READDATA, &t);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onSeekFile);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
        break;
    case HttpRequest::BodyKind::Multipart:
        mime.reset(curl_mime_init(easy));
        for (const HttpFormPart &part : request.formParts) {
            curl_mimepart *p = curl_mime_addpart(mime.get());
            curl_mime_name(p, part.name.constData());
            if (!part.filePath.isEmpty()) {
                // A missing part file fails here as a File error; curl itself reads the file while
                // sending.
                checkReadable(part.filePath);
                curl_mime_filedata(p, QFile::encodeName(part.filePath).constData());
                const QString fileName =
                    part.fileName.isEmpty() ? QFileInfo(part.filePath).fileName() : part.fileName;
                curl_mime_filename(p, fileName.toUtf8().constData());
            } else {
                // The explicit size lets field data hold any byte.
                curl_mime_data(p, part.data.constData(), size_t(part.data.size()));
            }
            if (!part.contentType.isEmpty())
                curl_mime_type(p, part.contentType.constData());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
        break;
    }
    // Any other verb goes out as a custom request over the body options set above; e.g. PUT with a
    // Bytes body sends those bytes under PUT.
    if (method != "GET" && method != "HEAD" && method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());

    Slist headers;
    for (const auto &[name, value] : request.headers)
        headers.append(value.isEmpty() ? name + ';' : name + ": " + value);
    // curl would label a plain body as a form; only the caller names a body's type.
    if (sendsBody && request.bodyKind != HttpRequest::BodyKind::Multipart &&
        !hasHeader(request.headers, "Content-Type"))
        headers.append("Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    // Progress callbacks are off by default; here they carry both progress and cancellation.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    // The transfer loop.
    CURLM *multi = multiHolder.get();
    curl_multi_add_handle(multi, easy);
    // Takes the easy handle out of the multi on every exit, throws included, before either handle
    // is cleaned up.
    struct Detach
    {
        CURLM *multi;
        CURL *easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi, easy};
    WakeRegistration wake(*cancel.m_state, multi);

    auto lastActivity = Clock::now();
    // -1 equals no real count, so the first check counts as activity.
    curl_off_t lastMoved = -1;
    for (;;) {
        int running = 0;
        // Does all pending work without blocking; running drops to 0 when the transfer ends, even
        // by error.
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK)
            throw HttpError(HttpError::Kind::Transport, QString::fromUtf8(curl_multi_strerror(mc)));
        if (!running)
            break;
        // Checked every round as well as in onProgress, so a Stop ends the loop after at most one
        // short poll.
        if (cancel.isCancelled())
            throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Operation cancelled"));

        int pollMs = MaxPollMs;
        if (request.responseTimeoutMs > 0) {
            // The response clock runs once the request is on its way; it restarts whenever
            // a byte moves, so a long upload or a slow but steady answer is never cut.
            curl_off_t pretransfer = 0, up = 0, down = 0;
            long headerBytes = 0;
            // pretransfer stays 0 until the request is on its way, and the clock keeps restarting
            // until then; header bytes count because the download size holds only the body.
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
            curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
            const curl_off_t moved = up + down + headerBytes;
            const auto now = Clock::now();
            if (pretransfer == 0 || moved != lastMoved) {
                lastMoved = moved;
                lastActivity = now;
            }
            const auto idleMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity).count();
            // e.g. with a timeout of 30000 ms, 30 s without a byte after the upload ends throws
            // Timeout.
            if (idleMs >= request.responseTimeoutMs)
                throw HttpError(HttpError::Kind::Timeout,
                                QStringLiteral("Operation timed out: no data received for %1 milliseconds")
                                    .arg(request.responseTimeoutMs));
            // Never sleeps past the timeout: at least 1 ms and at most MaxPollMs; e.g. 30000 minus
            // 29950 idle gives 50.
            pollMs = int(std::clamp<long long>(request.responseTimeoutMs - idleMs, 1, MaxPollMs));
        }
        // Returns on socket activity, on a wakeup from cancel(), or after pollMs.
        curl_multi_poll(multi, nullptr, 0, pollMs, nullptr);
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    // Reads every queued message; only the DONE message of this handle carries the result.
    while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
            result = msg->data.result;
    }

    // A callback's exception comes first, even before the abort it caused.
    if (t.callbackError)
        std::rethrow_exception(t.callbackError);
    if (result != CURLE_OK) {
        // An abort while the token is cancelled is a Stop; any other abort falls to the general
        // error.
        if (result == CURLE_ABORTED_BY_CALLBACK && cancel.isCancelled())
            throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Operation cancelled"));
        const QString message =
            errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        throw HttpError(result == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::Timeout
                                                           : HttpError::Kind::Transport,
                        message);
    }

    char *effective = nullptr;
    // The URL after any redirects; curl owns the string, so it is copied before the handle goes.
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective)
        t.response.effectiveUrl = QString::fromUtf8(effective);
    return std::move(t.response);
}
