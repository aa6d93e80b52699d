/*
 * Builds HTTP answers and JSON texts from a fuzz input, with every optional choice of spelling
 * drawn from that input. AnnounceText picks a charset from kCharsets or none, writes the text with
 * encode, and builds a Content-Type through contentTypeFor. contentTypeFor mixes in other
 * parameters, case changes, quoting, escapes and optional spaces. The Json functions build
 * strings, objects and arrays with escapes and white space chosen by the input, and Shuffled
 * reorders members. Each function draws from the input in a fixed sequence of statements, so one
 * input always yields the same bytes.
 */
#include "answerwriter.h"

#include <algorithm>
#include <iterator>

namespace {

// Byte layouts that encode can write; each value is one branch of its switch, and several charset
// names share one layout.
enum class Form
{
    Utf8,
    Utf16,
    Utf16LE,
    Utf16BE,
    Utf32,
    Utf32LE,
    Utf32BE,
    Latin1,
    Ascii,
    Windows1252,
};

// A charset name as it is sent in Content-Type, paired with the layout the body is written in.
struct Charset
{
    const char *name;
    Form form;
};

// Registered names and aliases that this system decodes.
const Charset kCharsets[] = {
    {"UTF-8", Form::Utf8},
    {"UTF-16", Form::Utf16},
    {"UTF-16LE", Form::Utf16LE},
    {"UTF-16BE", Form::Utf16BE},
    {"UTF-32", Form::Utf32},
    {"UTF-32LE", Form::Utf32LE},
    {"UTF-32BE", Form::Utf32BE},
    {"ISO-8859-1", Form::Latin1},
    {"ISO_8859-1:1987", Form::Latin1},
    {"iso-ir-100", Form::Latin1},
    {"ISO_8859-1", Form::Latin1},
    {"latin1", Form::Latin1},
    {"l1", Form::Latin1},
    {"IBM819", Form::Latin1},
    {"CP819", Form::Latin1},
    {"csISOLatin1", Form::Latin1},
    {"US-ASCII", Form::Ascii},
    {"ANSI_X3.4-1968", Form::Ascii},
    {"iso-ir-6", Form::Ascii},
    {"ANSI_X3.4-1986", Form::Ascii},
    {"ISO_646.irv:1991", Form::Ascii},
    {"ISO646-US", Form::Ascii},
    {"us", Form::Ascii},
    {"IBM367", Form::Ascii},
    {"cp367", Form::Ascii},
    {"csASCII", Form::Ascii},
    {"windows-1252", Form::Windows1252},
};
// Counts 27 entries; AnnounceText picks from this count plus two, and the two extra choices, 27
// and 28, name no charset.
constexpr int kCharsetCount = int(std::size(kCharsets));

// Names for parameters besides charset; their values are arbitrary quotable text, so the reader
// must skip them.
const char *const kOtherParameters[] = {"format", "q", "boundary", "profile", "version", "name"};

// Names and tokens match without regard to case: any letter may be either.
QByteArray anyCase(FuzzInput &in, QByteArray text)
{
    // One input byte serves eight characters: bit i % 8 decides whether character i changes case.
    // For "charset" and mask 0x05, positions 0 and 2 flip, giving "ChArset". Non-letters stay as
    // they are even when their bit is set, and an empty text reads no byte.
    quint8 mask = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % 8 == 0)
            mask = in.byte();
        const char c = text[i];
        if ((mask >> (i % 8)) & 1) {
            if (c >= 'a' && c <= 'z')
                text[i] = char(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                text[i] = char(c - 'A' + 'a');
        }
    }
    return text;
}

// OWS: optional spaces and tabs.
QByteArray optionalSpace(FuzzInput &in)
{
    // The empty spelling is listed twice, so no space is chosen in two picks out of five.
    static const char *const spaces[] = {"", "", " ", "\t", "  \t"};
    return spaces[in.pick(int(std::size(spaces)))];
}

// A parameter value as a token when it is one and the input says so, else as a quoted string
// with any character escaped that the input picks.
QByteArray parameterValue(FuzzInput &in, const QByteArray &value)
{
    // Only a non-empty value made wholly of token characters may go bare; an empty value always
    // becomes "".
    const bool token = !value.isEmpty() && std::all_of(value.begin(), value.end(), IsTokenChar);
    if (token && in.flag())
        return value;
    QByteArray quoted("\"");
    quint8 mask = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i % 8 == 0)
            mask = in.byte();
        const char c = value[i];
        // Quotes and backslashes are always escaped, and other characters only when their mask bit
        // is set: a"b with mask 0 becomes "a\"b".
        if (c == '"' || c == '\\' || ((mask >> (i % 8)) & 1))
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// What a quoted string may hold: tabs, spaces, visible ASCII and any byte from 0x80 on.
QByteArray quotableText(const QByteArray &bytes)
{
    QByteArray kept;
    for (const char c : bytes) {
        // char may be signed, so the cast to quint8 keeps bytes from 0x80 upward while dropping
        // control bytes other than tab, and DEL.
        if (c == '\t' || (quint8(c) >= 0x20 && quint8(c) != 0x7F))
            kept += c;
    }
    return kept;
}

QByteArray contentTypeFor(FuzzInput &in, const QByteArray &mediaType, const QByteArray &charset)
{
    QList<QByteArray> parameters;
    // Zero to two other parameters come before the charset is placed.
    const int others = in.pick(3);
    for (int i = 0; i < others; ++i) {
        const QByteArray name = anyCase(in, kOtherParameters[in.pick(int(std::size(kOtherParameters)))]);
        parameters.append(name + '=' + parameterValue(in, quotableText(in.piece())));
    }
    // One choice a statement: the input reads the same with every compiler.
    if (!charset.isEmpty()) {
        // The charset goes at any slot from 0 to others, so it may come first, last or between the
        // others.
        const int position = in.pick(others + 1);
        const QByteArray name = anyCase(in, "charset");
        // A name such as ISO_8859-1:1987 holds ':', which is not a token character, so it is
        // always quoted; the other names may go bare.
        parameters.insert(position, name + '=' + parameterValue(in, charset));
    }

    QByteArray field = optionalSpace(in);
    field += anyCase(in, mediaType);
    for (const QByteArray &parameter : std::as_const(parameters)) {
        field += optionalSpace(in);
        field += ';';
        field += optionalSpace(in);
        // One parameter in four gets an extra ';' before it, an empty parameter the reader must
        // pass over.
        if (in.pick(4) == 0) {
            field += ';'; // an empty parameter
            field += optionalSpace(in);
        }
        field += parameter;
    }
    return field + optionalSpace(in);
}

// Writes each UTF-16 unit as two bytes, so a surrogate pair stays as two units: U+00E9 becomes 00
// E9 big-endian and E9 00 little-endian.
QByteArray utf16(const QString &text, bool big)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        bytes += char(big ? u >> 8 : u & 0xFF);
        bytes += char(big ? u & 0xFF : u >> 8);
    }
    return bytes;
}

// toUcs4 joins surrogate pairs into code points, each written as four bytes: U+1F399 big-endian is
// 00 01 F3 99.
QByteArray utf32(const QString &text, bool big)
{
    QByteArray bytes;
    for (const char32_t c : text.toUcs4()) {
        for (int i = 0; i < 4; ++i)
            bytes += char(c >> (big ? 24 - 8 * i : 8 * i));
    }
    return bytes;
}

// One byte per character, for the characters `fits` accepts; nothing when one does not.
template <typename Fits> std::optional<QByteArray> singleBytes(const QString &text, Fits fits)
{
    // Gives up at the first character that does not fit; an empty text gives an empty array.
    QByteArray bytes;
    for (const QChar c : text) {
        if (!fits(c.unicode()))
            return std::nullopt;
        bytes += char(c.unicode());
    }
    return bytes;
}

std::optional<QByteArray> encode(FuzzInput &in, const QString &text, Form form)
{
    // A text that starts with U+FEFF, or with U+FFFE where an unmarked body is read big-endian,
    // would be taken for a byte-order mark: such a text needs a mark of its own in front.
    const bool startsLikeAMark = text.startsWith(QChar(0xFEFF)) || text.startsWith(QChar(0xFFFE));
    // The mark is the input's choice, but it is forced when the text starts like one.
    const bool mark = in.flag() || startsLikeAMark;
    switch (form) {
    case Form::Utf8:
        return (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    case Form::Utf16:
    case Form::Utf32: {
        const bool wide = form == Form::Utf32;
        // order 0 writes no mark, 1 writes little-endian with a mark, 2 writes big-endian with a
        // mark; a text that starts like a mark can draw only 1 or 2.
        const int order = startsLikeAMark ? 1 + in.pick(2) : in.pick(3); // 0: unmarked, 1: little, 2: big
        // A body with no mark is written big-endian.
        const bool big = order != 1;
        // The mark is U+FEFF in the chosen order: FF FE for little-endian UTF-16, FE FF for
        // big-endian.
        const QByteArray bodyMark = order == 0 ? QByteArray()
                                    : wide     ? utf32(QString(QChar(0xFEFF)), big)
                                               : utf16(QString(QChar(0xFEFF)), big);
        return bodyMark + (wide ? utf32(text, big) : utf16(text, big));
    }
    case Form::Utf16LE:
    case Form::Utf16BE: {
        const bool big = form == Form::Utf16BE;
        return (mark ? utf16(QString(QChar(0xFEFF)), big) : QByteArray()) + utf16(text, big);
    }
    case Form::Utf32LE:
    case Form::Utf32BE: {
        const bool big = form == Form::Utf32BE;
        return (mark ? utf32(QString(QChar(0xFEFF)), big) : QByteArray()) + utf32(text, big);
    }
    case Form::Latin1:
        return singleBytes(text, [](ushort u) { return u <= 0xFF; });
    case Form::Ascii:
        return singleBytes(text, [](ushort u) { return u <= 0x7F; });
    case Form::Windows1252: // agrees with Latin-1 outside 0x80-0x9F
        return singleBytes(text, [](ushort u) { return u <= 0x7F || (u >= 0xA0 && u <= 0xFF); });
    }
    return std::nullopt;
}

} // namespace

bool IsTokenChar(char c)
{
    static const QByteArray extra = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

QString TextFrom(FuzzInput &in)
{
    return QString::fromUtf8(in.piece());
}

std::optional<AnnouncedText> AnnounceText(FuzzInput &in, const QString &text, const QByteArray &mediaType)
{
    // Choices below kCharsetCount index kCharsets; the next two send the body as UTF-8 with no
    // charset named.
    const int choice = in.pick(kCharsetCount + 2);
    AnnouncedText announced;
    if (choice >= kCharsetCount) {
        // No charset named: the body is UTF-8.
        announced.charset = QStringLiteral("none");
        // UTF-8 can hold any text, so encode always returns bytes here.
        announced.body = *encode(in, text, Form::Utf8);
        // kCharsetCount sends a Content-Type without a charset; kCharsetCount + 1 leaves
        // contentType null, so no field is sent.
        if (choice == kCharsetCount)
            announced.contentType = contentTypeFor(in, mediaType, {});
        return announced;
    }
    const Charset &charset = kCharsets[choice];
    const std::optional<QByteArray> body = encode(in, text, charset.form);
    // A single-byte charset that cannot hold the text yields nothing: "é" (U+00E9) in US-ASCII,
    // for instance.
    if (!body)
        return std::nullopt;
    announced.charset = QString::fromLatin1(charset.name);
    announced.body = *body;
    // The charset name is sent with its case varied by the input, while the reported name keeps
    // its table spelling.
    announced.contentType = contentTypeFor(in, mediaType, anyCase(in, charset.name));
    return announced;
}

QString JsonString(FuzzInput &in, const QString &text)
{
    QString json(QLatin1Char('"'));
    quint8 mask = 0;
    bool escape = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % 8 == 0)
            mask = in.byte();
        // Both halves of a pair go the same way, so the JSON text stays whole UTF-16.
        const bool secondHalf = i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
        // A low surrogate after a high one keeps the escape choice of its partner instead of
        // reading its own bit.
        if (!secondHalf)
            escape = (mask >> (i % 8)) & 1;
        const QChar c = text[i];
        // Indexed by unit minus 8: 0x08 \b, 0x09 \t, 0x0A \n, 0x0B no short form, 0x0C \f, 0x0D
        // \r.
        static const char *const shortForms[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            json += QLatin1Char('\\') + c;
        } else if (c.unicode() >= 0x08 && c.unicode() <= 0x0D && shortForms[c.unicode() - 8] && escape) {
            json += QLatin1String(shortForms[c.unicode() - 8]);
        } else if (c.unicode() < 0x20 || escape) {
            // Each UTF-16 unit on its own, so a pair becomes two escapes; hex digits in either case.
            const QString hex = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            json += QStringLiteral("\\u") + (i % 2 ? hex.toUpper() : hex);
        } else {
            json += c;
        }
    }
    return json + QLatin1Char('"');
}

QString JsonSpace(FuzzInput &in)
{
    // Every option is JSON white space; the empty one is listed twice, as in optionalSpace.
    static const char *const spaces[] = {"", "", " ", "\n  ", "\r\n\t"};
    return QLatin1String(spaces[in.pick(int(std::size(spaces)))]);
}

QString JsonObject(FuzzInput &in, const QList<QPair<QString, QString>> &members)
{
    QString json = QStringLiteral("{") + JsonSpace(in);
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            json += QLatin1Char(',') + JsonSpace(in);
        json += JsonString(in, members[i].first);
        json += JsonSpace(in);
        json += QLatin1Char(':');
        json += JsonSpace(in);
        // Member values are copied in as JSON text unchanged; only names go through JsonString.
        json += members[i].second;
        json += JsonSpace(in);
    }
    return json + QLatin1Char('}');
}

QString JsonArray(FuzzInput &in, const QStringList &items)
{
    QString json = QStringLiteral("[") + JsonSpace(in);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            json += QLatin1Char(',') + JsonSpace(in);
        // Items are copied in as JSON text unchanged, with white space drawn after each one.
        json += items[i] + JsonSpace(in);
    }
    return json + QLatin1Char(']');
}

QString Spaced(FuzzInput &in, const QString &json)
{
    QString spaced = JsonSpace(in);
    spaced += json;
    return spaced + JsonSpace(in);
}

QList<QPair<QString, QString>> Shuffled(FuzzInput &in, QList<QPair<QString, QString>> members)
{
    // For each i from the last index down to 1, position i swaps with one of positions 0 to i;
    // three members read two choices, and one or none read nothing.
    for (qsizetype i = members.size() - 1; i > 0; --i)
        std::swap(members[i], members[in.pick(int(i + 1))]);
    return members;
}
