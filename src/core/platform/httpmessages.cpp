#include "platform/httpclient.h"

#include <QStringDecoder>
#include <algorithm>

// ---- HttpError

HttpError::HttpError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

QString ShortenForDisplay(const QString &text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype cut = std::max<qsizetype>(maxCharacters, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + u'\n' + QChar(0x2026);
}

// ---- HttpFormPart, HttpRequest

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
    HttpFormPart part;
    part.name = name;
    part.filePath = path;
    part.contentType = contentType;
    part.fileName = fileName;
    return part;
}

void HttpRequest::setBody(const QByteArray &bytes)
{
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

// ---- HttpResponse

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A parameter value after its '=': a quoted string with its backslash escapes undone, or the
// text up to the next ';'. `at` ends on the ';' after the value, or at the end.
QByteArray parameterValue(const QByteArray &field, qsizetype &at)
{
    QByteArray value;
    if (at < field.size() && field[at] == '"') {
        for (++at; at < field.size() && field[at] != '"'; ++at) {
            if (field[at] == '\\' && at + 1 < field.size())
                ++at;
            value += field[at];
        }
    } else {
        const qsizetype end = field.indexOf(';', at);
        value = field.mid(at, end < 0 ? -1 : end - at);
    }
    const qsizetype end = field.indexOf(';', at);
    at = end < 0 ? field.size() : end;
    return value.trimmed();
}

// The body is whole: a character cut off at its end reads as U+FFFD instead of vanishing.
constexpr QStringDecoder::Flag Whole = QStringDecoder::Flag::Stateless;

// Without a byte order in the charset's name, the body's byte-order mark decides, and text
// without one is big-endian (RFC 2781) whatever this machine's own order.
QString decodeBody(const QByteArray &body, QStringConverter::Encoding encoding)
{
    using E = QStringConverter::Encoding;
    if (encoding != E::Utf16 && encoding != E::Utf32)
        return QStringDecoder(encoding, Whole).decode(body);
    const bool wide = encoding == E::Utf32;
    const QByteArray littleMark = wide ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray("\xFF\xFE");
    const QByteArray bigMark = wide ? QByteArray("\0\0\xFE\xFF", 4) : QByteArray("\xFE\xFF");
    E order = wide ? E::Utf32BE : E::Utf16BE;
    QByteArrayView rest = body;
    if (body.startsWith(littleMark)) {
        order = wide ? E::Utf32LE : E::Utf16LE;
        rest = rest.sliced(littleMark.size());
    } else if (body.startsWith(bigMark)) {
        rest = rest.sliced(bigMark.size());
    }
    // The mark is gone; another one after it is text.
    return QStringDecoder(order, QStringDecoder::Flag::ConvertInitialBom | Whole).decode(rest);
}

} // namespace

void ReadHeaderLine(HttpResponse &response, QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    line.replace('\r', ' '); // a bare CR breaks no line: it reads as a space
    if (line.startsWith("HTTP/")) {
        const qsizetype firstSpace = line.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
        response = HttpResponse();
        response.protocolVersion = firstSpace < 0 ? line : line.left(firstSpace);
        if (firstSpace >= 0)
            response.status =
                line.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1).toInt();
        if (secondSpace >= 0)
            response.reason = line.mid(secondSpace + 1);
    } else if (line.isEmpty()) {
        return;
    } else if (isBlank(line.front())) {
        // Obsolete line folding: the value goes on after one space, as if the break were one.
        // Before the first field there is nothing to go on, and the line is passed over.
        if (response.headers.isEmpty())
            return;
        QByteArray &value = response.headers.last().second;
        const QByteArray more = line.trimmed();
        if (!more.isEmpty())
            value += value.isEmpty() ? more : ' ' + more;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArray name = line.left(colon).trimmed();
        // An empty value is still a value: header() tells it from a missing field by isNull().
        QByteArray value = line.mid(colon + 1).trimmed();
        if (value.isNull())
            value = QByteArray("");
        if (!name.isEmpty())
            response.headers.append({name, value});
    }
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray HttpResponse::charset() const
{
    // type/subtype *( OWS ";" OWS [ name "=" value ] ), the value a token or a quoted string
    const QByteArray field = header("Content-Type");
    qsizetype at = field.indexOf(';');
    while (at >= 0 && at < field.size()) {
        ++at; // past the ';'
        const qsizetype equals = field.indexOf('=', at);
        const qsizetype next = field.indexOf(';', at);
        if (equals < 0 || (next >= 0 && next < equals)) {
            at = next; // an empty parameter, or one without a value
            continue;
        }
        const QByteArray name = field.mid(at, equals - at).trimmed();
        at = equals + 1;
        while (at < field.size() && isBlank(field[at]))
            ++at;
        const QByteArray value = parameterValue(field, at);
        if (name.compare("charset", Qt::CaseInsensitive) == 0)
            return value.toLower();
    }
    return {};
}

QString HttpResponse::text(QStringConverter::Encoding fallback) const
{
    const QByteArray named = charset();
    if (!named.isEmpty()) {
        if (const std::optional<QStringConverter::Encoding> known =
                QStringConverter::encodingForName(named.constData()))
            return decodeBody(body, *known);
        QStringDecoder decoder(named.constData(), Whole);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return decodeBody(body, fallback);
}

QString HttpResponse::statusLine() const
{
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(protocolVersion))
        .arg(status)
        .arg(QString::fromLatin1(reason));
}
