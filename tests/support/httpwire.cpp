/*
 * Parses the pieces of HTTP/1.x messages that the fakes record: header lines, header parameters,
 * chunked bodies and multipart/form-data bodies. ParseMultipart builds on the other three
 * functions, reading each part's header block with ParseHeaderLines and its Content-Disposition
 * with HeaderValue and HeaderParameter. All of them work on raw bytes, and input they cannot read
 * ends parsing early with whatever was read so far.
 */
#include "support/httpwire.h"

QByteArray HeaderValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // A default-constructed QByteArray is null, so callers can tell a missing header from one sent
    // with an empty value.
    return {};
}

HttpHeaders ParseHeaderLines(const QList<QByteArray> &lines)
{
    HttpHeaders headers;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Skips lines that have no colon, and lines whose name would be empty, such as a line
        // starting with ':'.
        if (colon <= 0)
            continue;
        qsizetype start = colon + 1;
        // Only the blanks right after the colon are removed; trailing blanks stay, and the name
        // keeps its case and any blanks before the colon.
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        headers.append({line.left(colon), line.mid(start)});
    }
    return headers;
}

bool HeaderParameter(const QByteArray &value, const QByteArray &name, QByteArray *out)
{
    // Parameters start after the first ';', so the leading value, such as "form-data", is never
    // taken as a parameter.
    qsizetype i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0)
            return false;
        const QByteArray key = value.mid(i, eq - i).trimmed();
        QByteArray result;
        qsizetype j = eq + 1;
        if (j < value.size() && value[j] == '"') {
            // Inside quotes a backslash makes the next byte literal, so `filename="a\"b"` gives
            // `a"b`.
            for (++j; j < value.size() && value[j] != '"'; ++j) {
                if (value[j] == '\\' && j + 1 < value.size())
                    ++j;
                result += value[j];
            }
            // Moves from the closing quote to the next ';'; when none is left, j becomes -1 and
            // the loop ends.
            j = value.indexOf(';', j);
        } else {
            const qsizetype end = value.indexOf(';', j);
            result = value.mid(j, end < 0 ? -1 : end - j).trimmed();
            j = end;
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            *out = result;
            return true;
        }
        i = j;
    }
    return false;
}

QByteArray Dechunk(const QByteArray &wire)
{
    QByteArray body;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = wire.indexOf("\r\n", pos);
        if (lineEnd < 0)
            break;
        QByteArray sizeText = wire.mid(pos, lineEnd - pos);
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        // Chunk extensions after ';' are dropped and the size is read as hex; for
        // "5\r\nhello\r\n0\r\n\r\n" this appends "hello", moves pos to 10, and then the zero size
        // ends the loop.
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size == 0)
            break;
        body += wire.mid(lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
    }
    return body;
}

QList<FakePart> ParseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QList<FakePart> parts;
    QByteArray boundary;
    if (!HeaderParameter(contentType, "boundary", &boundary) || boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" is the closing one.
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        pos += 2;  // CR LF after the delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        // The CR LF before the next delimiter belongs to that delimiter, so it is not part of this
        // part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        FakePart part;
        // Splitting on '\n' leaves a '\r' at the end of each line, which ParseHeaderLines chops.
        part.headers = ParseHeaderLines(body.mid(pos, headEnd - pos).split('\n'));
        const QByteArray disposition = HeaderValue(part.headers, "Content-Disposition");
        HeaderParameter(disposition, "name", &part.name);
        part.hasFileName = HeaderParameter(disposition, "filename", &part.fileName);
        part.contentType = HeaderValue(part.headers, "Content-Type");
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Points at the next delimiter itself, which the top of the loop then steps over.
        pos = next + 2;
    }
    return parts;
}
