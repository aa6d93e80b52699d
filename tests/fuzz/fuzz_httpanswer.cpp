// HTTP answer decoding: the head read line by line as curl hands it over, the charset of
// Content-Type, and the body's text.
//
// Input: a mode byte. Even: a head and body built from the rest of the input (interim answers,
// fields in any legal spelling, folded values, CR LF or LF, a text in any charset this system
// decodes, announced by any legal Content-Type), which must read back exactly. Odd: a piece as
// the body, then the rest as raw head lines; what is kept must be well formed.

#include "answerwriter.h"
#include "platform/httpclient.h"

#include <algorithm>

namespace {

struct Field
{
    QByteArray name;
    QList<QByteArray> segments; // more than one: folded over several lines
    QByteArray value() const { return segments.join(' '); }
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Field values and reason phrases: visible characters, spaces, tabs and bytes from 0x80 on.
QByteArray fieldText(const QByteArray &bytes)
{
    QByteArray kept;
    for (const char c : bytes) {
        if (isBlank(c) || (quint8(c) > 0x20 && quint8(c) != 0x7F))
            kept += c;
    }
    return kept;
}

// A value or a folded segment of one: no blanks at either end.
QByteArray segment(FuzzInput &in)
{
    QByteArray text = fieldText(in.piece());
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArray blanks(FuzzInput &in)
{
    static const char *const options[] = {"", " ", "", "\t", "   "};
    return options[in.pick(int(std::size(options)))];
}

Field makeField(FuzzInput &in)
{
    static const char *const names[] = {"Date", "Server", "X-Request-Id", "Retry-After", "Location", "Vary"};
    Field field;
    QByteArray name = names[in.pick(int(std::size(names)))];
    if (in.flag()) {
        const QByteArray piece = in.piece();
        QByteArray token;
        std::copy_if(piece.begin(), piece.end(), std::back_inserter(token), IsTokenChar);
        if (!token.isEmpty() && !token.startsWith("HTTP/"))
            name = token;
    }
    if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
        name.prepend("X-");
    field.name = name;
    field.segments.append(segment(in));
    for (int more = in.pick(3); more > 0; --more) {
        const QByteArray next = segment(in);
        if (!next.isEmpty() && !field.segments.last().isEmpty())
            field.segments.append(next);
    }
    return field;
}

QByteArray lineEnd(FuzzInput &in)
{
    return in.flag() ? "\n" : "\r\n";
}

// The lines of one answer's head, final empty line included.
QList<QByteArray> headLines(FuzzInput &in, const QByteArray &statusLine, const QList<Field> &fields)
{
    // One choice a statement: the input reads the same with every compiler.
    QList<QByteArray> lines{statusLine + lineEnd(in)};
    for (const Field &field : fields) {
        QByteArray line = field.name + ':';
        line += blanks(in);
        line += field.segments.first();
        line += blanks(in);
        lines.append(line + lineEnd(in));
        for (qsizetype i = 1; i < field.segments.size(); ++i) {
            QByteArray folded = in.flag() ? " " : "\t";
            folded += blanks(in);
            folded += field.segments[i];
            folded += blanks(in);
            lines.append(folded + lineEnd(in));
        }
    }
    lines.append(lineEnd(in));
    return lines;
}

QString describe(const QList<QByteArray> &lines)
{
    QString text;
    for (const QByteArray &line : lines)
        text += Visible(line) + QLatin1Char('\n');
    return text;
}

void checkBuiltAnswer(FuzzInput &in)
{
    HttpResponse response;
    QList<QByteArray> all;
    for (int interim = in.pick(3); interim > 0; --interim) {
        const QByteArray status = QByteArray::number(100 + in.pick(100));
        QList<Field> fields;
        for (int n = in.pick(3); n > 0; --n)
            fields.append(makeField(in));
        all += headLines(in, "HTTP/1.1 " + status + " Continue", fields);
    }

    static const char *const versions[] = {"HTTP/1.1", "HTTP/1.0", "HTTP/2"};
    const QByteArray version = versions[in.pick(int(std::size(versions)))];
    const int status = 100 + in.word() % 500;
    const QByteArray reason = fieldText(in.piece());
    QByteArray statusLine = version + ' ' + QByteArray::number(status);
    if (!reason.isEmpty() || in.flag())
        statusLine += ' ' + reason;

    const QString text = TextFrom(in);
    std::optional<AnnouncedText> announced = AnnounceText(in, text, "text/plain");
    if (!announced)
        announced = AnnouncedText{{}, text.toUtf8(), QStringLiteral("none")};

    QList<Field> fields;
    for (int n = in.pick(6); n > 0; --n)
        fields.append(makeField(in));
    const QByteArray contentType = announced->contentType.trimmed();
    if (!announced->contentType.isNull()) {
        static const char *const spellings[] = {"Content-Type", "content-type", "CONTENT-TYPE"};
        const int position = in.pick(int(fields.size() + 1));
        fields.insert(position, Field{spellings[in.pick(int(std::size(spellings)))], {contentType}});
    }
    const QList<QByteArray> finalLines = headLines(in, statusLine, fields);
    all += finalLines;
    for (const QByteArray &line : std::as_const(all))
        ReadHeaderLine(response, line);
    response.body = announced->body;
    const QString head = describe(all);

    FUZZ_CHECK(response.protocolVersion == version && response.status == status && response.reason == reason,
               QStringLiteral("status line read as %1 %2 \"%3\"\n%4")
                   .arg(Visible(response.protocolVersion))
                   .arg(response.status)
                   .arg(Visible(response.reason), head));
    HttpHeaders expected;
    for (const Field &field : std::as_const(fields))
        expected.append({field.name, field.value()});
    FUZZ_CHECK(response.headers == expected, QStringLiteral("fields read differently\n") + head);
    for (const Field &field : std::as_const(fields)) {
        const auto first = std::find_if(fields.begin(), fields.end(), [&](const Field &f) {
            return f.name.compare(field.name, Qt::CaseInsensitive) == 0;
        });
        const QByteArray found = response.header(field.name.toLower());
        FUZZ_CHECK(!found.isNull() && found == first->value(),
                   QStringLiteral("header(%1) is \"%2\"\n%3").arg(Visible(field.name), Visible(found), head));
    }

    const QString read = response.text();
    FUZZ_CHECK(read == text,
               QStringLiteral("text \"%1\" in %2 read as \"%3\"\nbody: %4\n%5")
                   .arg(Visible(text), announced->charset, Visible(read), Visible(announced->body), head));
}

void checkRawAnswer(FuzzInput &in)
{
    HttpResponse response;
    response.body = in.piece();
    const QByteArray head = in.rest();
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < head.size();) {
        const qsizetype lf = head.indexOf('\n', at);
        const qsizetype end = lf < 0 ? head.size() : lf + 1;
        lines.append(head.mid(at, end - at));
        at = end;
    }
    for (const QByteArray &line : std::as_const(lines))
        ReadHeaderLine(response, line);
    const QString shown = describe(lines);

    for (const auto &[name, value] : std::as_const(response.headers)) {
        const bool nameOk = !name.isEmpty() && name.trimmed() == name && !name.contains(':');
        const bool valueOk = value.trimmed() == value && !value.isNull();
        const bool oneLine = !(name + value).contains('\r') && !(name + value).contains('\n');
        FUZZ_CHECK(nameOk && valueOk && oneLine,
                   QStringLiteral("kept \"%1\": \"%2\"\n%3").arg(Visible(name), Visible(value), shown));
    }
    // What was kept reads back the same when written out plainly.
    HttpResponse again;
    ReadHeaderLine(again, response.protocolVersion + ' ' + QByteArray::number(response.status) + ' ' +
                              response.reason + "\r\n");
    for (const auto &[name, value] : std::as_const(response.headers))
        ReadHeaderLine(again, name + ": " + value + "\r\n");
    if (response.protocolVersion.startsWith("HTTP/") && !response.protocolVersion.contains(' '))
        FUZZ_CHECK(again.headers == response.headers, QStringLiteral("fields do not read back\n") + shown);

    const QByteArray charset = response.charset();
    FUZZ_CHECK(charset == charset.toLower() && charset.trimmed() == charset,
               QStringLiteral("charset \"%1\"\n%2").arg(Visible(charset), shown));
    (void)response.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    QList<FuzzSeed> seeds;
    // Built answers: the choices of a few, the text in UTF-8, UTF-16 and Latin-1.
    const QList<QPair<QString, QByteArray>> texts = {
        {QStringLiteral("plain"), "Hello, world."},
        {QStringLiteral("accents"), "M\xC3\xBCller caf\xC3\xA9"},
        {QStringLiteral("astral"), "\xF0\x9F\x8E\x99 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    // UTF-8, UTF-16, UTF-32, Latin-1, then no charset named; the choices after the charset all
    // zero (no byte-order mark, a quoted charset) or all one (a mark, little-endian, a token).
    for (const quint8 charset : {0, 1, 4, 7, 27}) {
        for (const auto &[name, text] : texts) {
            for (const char choices : {'\x00', '\x01'}) {
                FuzzInputWriter w;
                w.byte(0).byte(0).byte(0).word(200).piece("OK").piece(text).byte(charset);
                w.rest(QByteArray(32, choices));
                seeds.append(
                    {QStringLiteral("built-%1-%2-%3").arg(charset).arg(name).arg(int(choices)), w.bytes()});
            }
        }
    }
    // Raw heads as servers send them.
    const QList<QPair<QString, QByteArray>> heads = {
        {QStringLiteral("continue-then-ok"),
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json; "
         "charset=utf-8\r\nContent-Length: 2\r\n\r\n"},
        {QStringLiteral("folded"), "HTTP/1.0 401 Unauthorized\nWWW-Authenticate: Basic\n realm=\"x\"\n\n"},
        {QStringLiteral("quoted-charset"),
         "HTTP/2 200 \r\ncontent-type: text/plain; name=\"a;charset=latin1\"; charset=\"UTF\\-16\"\r\n\r\n"},
        {QStringLiteral("odd-lines"), "HTTP/1.1 abc\r\n: empty name\r\n  \r\nX-Lone\rCR: y\r\nNoColon\r\n"},
    };
    for (const auto &[name, head] : heads)
        seeds.append(
            {QStringLiteral("raw-") + name, FuzzInputWriter().byte(1).piece("body").rest(head).bytes()});
    return seeds;
}
