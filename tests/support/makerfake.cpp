/*
 * Runs two fake listeners for the maker's service, one HTTPS and one plain HTTP, and builds the
 * replies and request queries that tests use with them. clientOptions() joins both, so one client
 * reaches the right listener by port. answer() and answerBoth() register POST routes, and
 * requestsTo() collects what arrived on either listener. The static helpers shape bodies: check
 * answers, gzip-encoded replies and decoded form fields.
 */
#include "support/makerfake.h"

#include <QUrl>
#include <zlib.h>

MakerFake::MakerFake() : m_https(HttpsFake::Scheme::Https), m_http(HttpsFake::Scheme::Http) {}

HttpClient::Options MakerFake::clientOptions() const
{
    // Starts from the HTTPS listener's options for their CA trust, then replaces the redirection
    // with one rule per port.
    HttpClient::Options options = m_https.clientOptions();
    options.connectTo = {m_https.connectTo(443), m_http.connectTo(80)};
    return options;
}

void MakerFake::answer(HttpsFake::Scheme scheme, const QByteArray &path, const FakeReply &reply)
{
    HttpsFake &server = scheme == HttpsFake::Scheme::Https ? m_https : m_http;
    // Only POST is routed; any other method on that path reaches the listener's fallback.
    server.route(QByteArrayLiteral("POST"), path, [reply](const FakeRequest &) { return reply; });
}

void MakerFake::answerBoth(const QByteArray &path, const FakeReply &reply)
{
    answer(HttpsFake::Scheme::Https, path, reply);
    answer(HttpsFake::Scheme::Http, path, reply);
}

QList<FakeRequest> MakerFake::requestsTo(const QByteArray &path) const
{
    QList<FakeRequest> found;
    for (const HttpsFake *server : {&m_https, &m_http}) {
        for (const FakeRequest &request : server->requests()) {
            // Matches on the path alone, so requests that differ only in their query are all
            // returned.
            if (request.path == path)
                found.append(request);
        }
    }
    return found;
}

QByteArray MakerFake::checkAnswer(const QByteArray &version, const QByteArray &url,
                                  const QByteArray &important, const QByteArray &lineEnd)
{
    const QList<QByteArray> lines{"<version>" + version + "</version>",
                                  "<url>" + url + "</url>",
                                  "<date>2024-05-02</date>",
                                  "<size>48213504</size>",
                                  "<notes>Faster uploads</notes>",
                                  "<important>" + important + "</important>"};
    // A trailing lineEnd closes the last line too; with "\n" the text ends in "</important>\n".
    return lines.join(lineEnd) + lineEnd;
}

FakeReply MakerFake::ok(const QByteArray &body)
{
    return FakeReply::text(200, body);
}

FakeReply MakerFake::gzipped(const QByteArray &body)
{
    z_stream stream{};
    // A windowBits of 15 plus 16 makes zlib write a gzip header and trailer instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); // 16: gzip wrapper
    // deflateBound plus some slack leaves room for the whole output, so a single Z_FINISH call can
    // finish the stream.
    QByteArray packed(int(deflateBound(&stream, uLong(body.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes actually written.
    packed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);

    FakeReply reply = FakeReply::text(200, packed);
    reply.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
    return reply;
}

QStringList MakerFake::decodedFields(const QByteArray &body)
{
    QStringList lines;
    for (const QByteArray &pair : body.split('&')) {
        QByteArray spaced = pair;
        // '+' becomes a space before percent-decoding, so "%2B" still decodes to '+';
        // "a=1+2&b=%26" gives "a=1 2" and "b=&".
        spaced.replace('+', ' ');
        lines.append(QUrl::fromPercentEncoding(spaced));
    }
    return lines;
}
