// The HTTP transfers themselves, over libcurl and OpenSSL. Built as a module of its own that
// the application loads on its first request: those libraries and the two dozen they bring
// with them cost start-up time that the first window should not wait for.

#include "platform/httptransport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Longest sleep of the transfer loop; cancel() also wakes it at once.
constexpr int MaxPollMs = 100;
constexpr long MaxRedirects = 20;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpError cancelled()
{
    return HttpError(HttpError::Kind::Cancelled, QStringLiteral("Operation cancelled"));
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
struct UrlDeleter
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

class Slist
{
public:
    void append(const QByteArray &line)
    {
        curl_slist *grown = curl_slist_append(m_list.get(), line.constData());
        if (!grown)
            throw std::bad_alloc();
        (void)m_list.release(); // `grown` is the same list, one item longer
        m_list.reset(grown);
    }
    curl_slist *get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

bool isTokenChar(char c)
{
    static const QByteArray extra = QByteArrayLiteral("!#$%&'*+-.^_`|~"); // RFC 9110 tchar
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

// Header lines go out as given, so nothing in them may start a line of its own.
void checkHeader(const QByteArray &name, const QByteArray &value)
{
    const bool nameOk = !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenChar);
    const bool valueOk = !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
    if (!nameOk || !valueOk)
        throw HttpError(HttpError::Kind::Request,
                        QStringLiteral("Invalid HTTP header: %1").arg(QString::fromLatin1(name)));
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool carriesKey(const HttpRequest &request)
{
    return request.carriesKey || hasHeader(request.headers, "Authorization");
}

// Scheme, host and port of a URL as curl itself reads them, so that what is checked here is
// what curl connects to.
struct Origin
{
    QString scheme;
    QString host;
    QString port;

    bool sameAs(const Origin &other) const
    {
        return scheme.compare(other.scheme, Qt::CaseInsensitive) == 0 &&
               host.compare(other.host, Qt::CaseInsensitive) == 0 && port == other.port;
    }
};

QString urlPart(CURLU *url, CURLUPart part, unsigned flags = 0)
{
    char *text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    const QString value = QString::fromUtf8(text);
    curl_free(text);
    return value;
}

// `url` resolved against `base` when one is given, the way curl resolves a Location.
std::optional<Origin> originOf(const QByteArray &url, const QByteArray &base = {})
{
    const UrlPtr handle(curl_url());
    if (!handle)
        throw std::bad_alloc();
    if (!base.isEmpty() && curl_url_set(handle.get(), CURLUPART_URL, base.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    const unsigned flags = base.isEmpty() ? 0 : CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    if (curl_url_set(handle.get(), CURLUPART_URL, url.constData(), flags) != CURLUE_OK)
        return std::nullopt;
    Origin origin{urlPart(handle.get(), CURLUPART_SCHEME), urlPart(handle.get(), CURLUPART_HOST),
                  urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    if (origin.scheme.isEmpty() || origin.host.isEmpty())
        return std::nullopt;
    return origin;
}

HttpError cannotOpen(const QString &path, const QString &reason)
{
    return HttpError(HttpError::Kind::File, QStringLiteral("Cannot open file \"%1\": %2").arg(path, reason));
}

std::vector<X509Ptr> readCaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, file.errorString());
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  BIO_free);
    std::vector<X509Ptr> certs;
    while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert);
    ERR_clear_error();
    if (certs.empty())
        throw HttpError(HttpError::Kind::File, QStringLiteral("No certificate in \"%1\"").arg(path));
    return certs;
}

// curl calls this before it loads the default verify locations into the same store, so the
// extra CA is trusted besides the system's CAs, not instead of them.
CURLcode addExtraCa(CURL *, void *sslctx, void *userptr)
{
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslctx));
    for (const X509Ptr &cert : *static_cast<const std::vector<X509Ptr> *>(userptr))
        X509_STORE_add_cert(store, cert.get()); // a duplicate is harmless
    ERR_clear_error();
    return CURLE_OK;
}

QByteArray connectToEntry(const HttpConnectTo &c)
{
    QByteArray to = c.toHost.toUtf8();
    if (to.contains(':') && !to.startsWith('['))
        to = '[' + to + ']';
    return c.host.toUtf8() + ':' + (c.port ? QByteArray::number(c.port) : QByteArray()) + ':' + to + ':' +
           (c.toPort ? QByteArray::number(c.toPort) : QByteArray());
}

// Lets cancel() wake a transfer that sleeps in curl_multi_poll.
class WakeRegistration
{
public:
    WakeRegistration(CancelToken::State &state, CURLM *multi);
    ~WakeRegistration();
    WakeRegistration(const WakeRegistration &) = delete;
    WakeRegistration &operator=(const WakeRegistration &) = delete;

private:
    CancelToken::State &m_state;
    std::function<void()> m_wake;
};

} // namespace

namespace {

WakeRegistration::WakeRegistration(CancelToken::State &state, CURLM *multi)
    : m_state(state), m_wake([multi] { curl_multi_wakeup(multi); })
{
    std::lock_guard lock(m_state.mutex);
    m_state.wakers.push_back(&m_wake);
}

WakeRegistration::~WakeRegistration()
{
    std::lock_guard lock(m_state.mutex);
    std::erase(m_state.wakers, &m_wake);
}

// One exchange: owns every curl object and everything they point to. Members are declared
// so that the handles go first and what they refer to outlives them.
class Transfer
{
public:
    Transfer(const HttpClient::Options &options, const HttpRequest &request,
             const HttpProgressCallback &progress, const CancelToken &cancel);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURLM *multi() const { return m_multi.get(); }
    HttpResponse run();

private:
    void setConnection();
    bool setBody(); // false when the request carries no body
    void setHeaders(bool withBody);
    void setCallbacks();
    CURLcode perform();
    void checkResponseTimeout(int *pollMs);
    void checkRedirect(const QByteArray &headerLine);

    static size_t onHeader(char *buffer, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onReadFile(char *buffer, size_t size, size_t count, void *self);
    static int onSeekFile(void *self, curl_off_t offset, int origin);
    static int onProgress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);

    const HttpClient::Options &m_options;
    const HttpRequest &m_request;
    const HttpProgressCallback &m_progress;
    CancelToken m_cancel;

    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray m_url;
    std::vector<X509Ptr> m_extraCa;
    Slist m_connectTo;
    Slist m_headers;
    QFile m_bodyFile;
    std::unique_ptr<curl_mime, MimeDeleter> m_mime;

    // Set when a key rides along and redirects are followed: where they may lead.
    std::optional<Origin> m_keyOrigin;

    HttpResponse m_response;
    HttpProgress m_lastProgress;
    std::exception_ptr m_callbackError;
    Clock::time_point m_lastActivity = Clock::now();
    curl_off_t m_lastMoved = -1;

    std::unique_ptr<CURL, EasyDeleter> m_easy;
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
};

Transfer::Transfer(const HttpClient::Options &options, const HttpRequest &request,
                   const HttpProgressCallback &progress, const CancelToken &cancel)
    : m_options(options), m_request(request), m_progress(progress), m_cancel(cancel),
      m_easy(curl_easy_init()), m_multi(curl_multi_init())
{
    if (!m_easy || !m_multi)
        throw HttpError(HttpError::Kind::Transport, QStringLiteral("Cannot start an HTTP transfer"));
    for (const auto &[name, value] : m_request.headers)
        checkHeader(name, value);

    curl_easy_setopt(m_easy.get(), CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_easy.get(), CURLOPT_NOSIGNAL, 1L);
    setConnection();
    setHeaders(setBody());
    setCallbacks();
    curl_multi_add_handle(m_multi.get(), m_easy.get());
}

Transfer::~Transfer()
{
    curl_multi_remove_handle(m_multi.get(), m_easy.get());
}

void Transfer::setConnection()
{
    CURL *easy = m_easy.get();
    // Percent-encode what a URI requires; anything but http and https is refused.
    const QUrl url(m_request.url, QUrl::TolerantMode);
    m_url = url.isValid() ? url.toEncoded() : m_request.url.toUtf8();
    if (carriesKey(m_request)) {
        // Read without curl's guessing, which would make a URL without a scheme plain http.
        const std::optional<Origin> origin = originOf(m_url);
        if (!origin || origin->scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            throw HttpError(HttpError::Kind::Refused, QStringLiteral("An API key is only sent over https."));
        if (m_request.followRedirects)
            m_keyOrigin = origin;
    }
    curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never takes what was sent over TLS (keys among it) to a plain connection.
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     m_request.version == HttpVersion::Http10 ? long(CURL_HTTP_VERSION_1_0)
                                                              : long(CURL_HTTP_VERSION_1_1));
    if (m_request.connectTimeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    if (m_request.decompress)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!m_options.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_options.userAgent.constData());

    // TLS: the chain verified against the system store, the host name checked, TLS 1.2 at least.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!m_options.extraCaFile.isEmpty()) {
        m_extraCa = readCaFile(m_options.extraCaFile);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &m_extraCa);
        // keep the widened store out of curl's cache of stores
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    if (!m_options.connectTo.isEmpty()) {
        for (const HttpConnectTo &c : m_options.connectTo)
            m_connectTo.append(connectToEntry(c));
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, m_connectTo.get());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
}

bool Transfer::setBody()
{
    CURL *easy = m_easy.get();
    const QByteArray method = m_request.method.toUpper();
    if (method != "GET" && method != "HEAD" && method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());

    switch (m_request.bodyKind) {
    case HttpRequest::BodyKind::None:
        if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
            return true;
        }
        return false;
    case HttpRequest::BodyKind::Bytes:
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.constData());
        return true;
    case HttpRequest::BodyKind::File:
        // Read piece by piece as curl sends: memory stays flat whatever the file's size.
        m_bodyFile.setFileName(m_request.bodyFile);
        if (!m_bodyFile.open(QIODevice::ReadOnly))
            throw cannotOpen(m_request.bodyFile, m_bodyFile.errorString());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_bodyFile.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, onReadFile);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onSeekFile); // a redirect sends it again
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        return true;
    case HttpRequest::BodyKind::Multipart:
        m_mime.reset(curl_mime_init(easy));
        for (const HttpFormPart &part : m_request.formParts) {
            curl_mimepart *p = curl_mime_addpart(m_mime.get());
            curl_mime_name(p, part.name.constData());
            if (!part.filePath.isEmpty()) {
                // curl streams the file itself; an unreadable one fails here, before any connection
                QFile probe(part.filePath);
                if (!probe.open(QIODevice::ReadOnly))
                    throw cannotOpen(part.filePath, probe.errorString());
                curl_mime_filedata(p, QFile::encodeName(part.filePath).constData());
                const QString fileName =
                    part.fileName.isEmpty() ? QFileInfo(part.filePath).fileName() : part.fileName;
                curl_mime_filename(p, fileName.toUtf8().constData());
            } else {
                curl_mime_data(p, part.data.constData(), size_t(part.data.size()));
            }
            if (!part.contentType.isEmpty())
                curl_mime_type(p, part.contentType.constData());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, m_mime.get());
        return true;
    }
    return false;
}

void Transfer::setHeaders(bool withBody)
{
    for (const auto &[name, value] : m_request.headers)
        m_headers.append(value.isEmpty() ? name + ';' : name + ": " + value); // "Name;" sends an empty value
    // curl would label a plain body as a form; only the caller names a body's type.
    if (withBody && m_request.bodyKind != HttpRequest::BodyKind::Multipart &&
        !hasHeader(m_request.headers, "Content-Type"))
        m_headers.append("Content-Type:");
    curl_easy_setopt(m_easy.get(), CURLOPT_HTTPHEADER, m_headers.get());
}

void Transfer::setCallbacks()
{
    CURL *easy = m_easy.get();
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
}

HttpResponse Transfer::run()
{
    const CURLcode result = perform();
    if (m_callbackError)
        std::rethrow_exception(m_callbackError);
    if (result != CURLE_OK) {
        if (result == CURLE_ABORTED_BY_CALLBACK && m_cancel.isCancelled())
            throw cancelled();
        const QString message = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                                                 : QString::fromUtf8(curl_easy_strerror(result));
        throw HttpError(result == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::Timeout
                                                           : HttpError::Kind::Transport,
                        message);
    }
    char *effective = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    if (effective)
        m_response.effectiveUrl = QString::fromUtf8(effective);
    return std::move(m_response);
}

CURLcode Transfer::perform()
{
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m_multi.get(), &running);
        if (mc != CURLM_OK)
            throw HttpError(HttpError::Kind::Transport, QString::fromUtf8(curl_multi_strerror(mc)));
        if (!running)
            break;
        if (m_cancel.isCancelled())
            throw cancelled();
        int pollMs = MaxPollMs;
        checkResponseTimeout(&pollMs);
        curl_multi_poll(m_multi.get(), nullptr, 0, pollMs, nullptr);
    }
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy.get())
            return msg->data.result;
    }
    return CURLE_OK;
}

// The response clock runs once the request is on its way and restarts whenever a byte moves
// either way, so a long upload or a slow but steady answer is never cut short.
void Transfer::checkResponseTimeout(int *pollMs)
{
    if (m_request.responseTimeoutMs <= 0)
        return;
    CURL *easy = m_easy.get();
    curl_off_t pretransfer = 0, up = 0, down = 0;
    long headerBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    const curl_off_t moved = up + down + headerBytes;
    const auto now = Clock::now();
    if (pretransfer == 0 || moved != m_lastMoved) {
        m_lastMoved = moved;
        m_lastActivity = now;
    }
    const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastActivity).count();
    if (idleMs >= m_request.responseTimeoutMs)
        throw HttpError(HttpError::Kind::Timeout,
                        QStringLiteral("Operation timed out: no data received for %1 milliseconds")
                            .arg(m_request.responseTimeoutMs));
    *pollMs = int(std::clamp<long long>(m_request.responseTimeoutMs - idleMs, 1, MaxPollMs));
}

// curl has read a redirect's Location by the time this sees it, but follows only once the
// head is through without error: refusing here stops it before it connects anywhere.
void Transfer::checkRedirect(const QByteArray &headerLine)
{
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const qsizetype colon = headerLine.indexOf(':');
    if (status < 300 || status > 399 || colon <= 0 ||
        headerLine.left(colon).trimmed().compare("Location", Qt::CaseInsensitive) != 0)
        return;
    // Each line on its own: curl takes the first line of a folded value.
    const QByteArray location = headerLine.mid(colon + 1).trimmed();
    if (location.isEmpty())
        return;
    char *current = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &current);
    const std::optional<Origin> target =
        originOf(location, current && *current ? QByteArray(current) : m_url);
    if (!target)
        throw HttpError(
            HttpError::Kind::Refused,
            QStringLiteral("Refused to follow a redirect with the API key: its address cannot be read."));
    if (target->sameAs(*m_keyOrigin))
        return;
    const bool https = target->scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QString where = target->host;
    if (target->port != QLatin1String(https ? "443" : "80"))
        where += u':' + target->port;
    if (target->scheme.compare(m_keyOrigin->scheme, Qt::CaseInsensitive) != 0)
        where = target->scheme + QStringLiteral("://") + where;
    throw HttpError(
        HttpError::Kind::Refused,
        QStringLiteral("Refused to follow a redirect to another host (%1) with the API key.").arg(where));
}

size_t Transfer::onHeader(char *buffer, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const QByteArray line(buffer, qsizetype(size * count));
    try {
        if (t->m_keyOrigin)
            t->checkRedirect(line);
    } catch (...) {
        t->m_callbackError = std::current_exception();
        return 0; // anything but the size given ends the transfer
    }
    ReadHeaderLine(t->m_response, line);
    return size * count;
}

// Checked before each piece is kept, so memory never holds more than the limit.
size_t Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const qsizetype n = qsizetype(size * count);
    const qint64 limit = t->m_request.maxResponseBytes;
    if (n > limit - t->m_response.body.size()) {
        QLocale numbers = QLocale::c();
        numbers.setNumberOptions(QLocale::DefaultNumberOptions); // C omits group separators by default
        t->m_callbackError = std::make_exception_ptr(
            HttpError(HttpError::Kind::TooLarge,
                      QStringLiteral("The answer is larger than %1 bytes.").arg(numbers.toString(limit))));
        return 0;
    }
    t->m_response.body.append(data, n);
    return size * count;
}

size_t Transfer::onReadFile(char *buffer, size_t size, size_t count, void *self)
{
    const qint64 n = static_cast<Transfer *>(self)->m_bodyFile.read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int Transfer::onSeekFile(void *self, curl_off_t offset, int origin)
{
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return static_cast<Transfer *>(self)->m_bodyFile.seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int Transfer::onProgress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                         curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(self);
    if (t->m_cancel.isCancelled())
        return 1;
    const HttpProgress now{ulnow, ultotal, dlnow, dltotal};
    const HttpProgress &last = t->m_lastProgress;
    if (!t->m_progress || (now.uploaded == last.uploaded && now.uploadTotal == last.uploadTotal &&
                           now.downloaded == last.downloaded && now.downloadTotal == last.downloadTotal))
        return 0;
    t->m_lastProgress = now;
    try {
        t->m_progress(now);
    } catch (...) {
        // An exception must not cross curl's C frames: stop here, rethrow after the transfer.
        t->m_callbackError = std::current_exception();
        return 1;
    }
    return 0;
}

} // namespace

// ---- the entry points

namespace {

void sendExchange(HttpExchange *exchange)
{
    try {
        initCurlOnce();
        if (exchange->cancelState->cancelled)
            throw cancelled();
        Transfer transfer(*exchange->options, *exchange->request, *exchange->progress, *exchange->cancel);
        const WakeRegistration wake(*exchange->cancelState, transfer.multi());
        exchange->response = transfer.run();
    } catch (const HttpError &error) {
        exchange->failure = HttpExchange::Failure{error.kind(), error.message()};
    } catch (...) {
        exchange->otherError = std::current_exception();
    }
}

void nameTlsLibrary(QString *name)
{
    initCurlOnce();
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    *name = info->ssl_version ? QString::fromLatin1(info->ssl_version) : QString();
}

} // namespace

extern "C" Q_DECL_EXPORT const HttpModuleEntries *voxtrel_http_entries()
{
    static const HttpModuleEntries entries{sendExchange, nameTlsLibrary};
    return &entries;
}
