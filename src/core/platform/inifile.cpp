/*
 * Reads and rewrites INI files line by line, so that every line a write does not touch keeps its
 * text and its own line ending. load turns the file's bytes into a Document: decode picks the
 * encoding from a byte-order mark, or from whether the bytes are valid UTF-8, and splitLines keeps
 * each line's ending apart from its text. parse classifies one line at a time, and findKey,
 * findInsertPosition and the IniFile methods walk the lines with it, tracking which section they
 * are in. Writes edit the line list, join it, encode it in the loaded encoding and hand the bytes
 * to ReplaceFileAtomically; nothing is kept between calls.
 */
#include "platform/inifile.h"

#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <optional>

namespace {

// How a file was read, so that encode can write it back the same way; Windows1252 is only ever
// read, and encode writes it as plain UTF-8.
enum class Encoding
{
    Utf8,
    Utf8WithBom,
    Utf16LE,
    Utf16BE,
    Windows1252,
};

struct Line
{
    QString text;   // without its line ending
    QString ending; // "\r\n", "\n", or empty for a last line without one
};

// newline starts as CR LF, load replaces it with the first ending found in the file, and every
// added line gets it.
struct Document
{
    Encoding encoding = Encoding::Utf8;
    QString newline = QStringLiteral("\r\n");
    QList<Line> lines;
};

// Missing and Unreadable are kept apart because a write may create a missing file but must not
// replace one it could not read.
enum class LoadStatus
{
    Loaded,
    Missing,
    Unreadable,
};

const QByteArray utf8Bom("\xEF\xBB\xBF");
const QByteArray utf16LEBom("\xFF\xFE");
const QByteArray utf16BEBom("\xFE\xFF");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only spaces and tabs, as the profile functions trim; other white space is content.
QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

QString decodeUtf16(const QByteArray &bytes, bool bigEndian)
{
    // Code units are taken as they are, so even unpaired surrogates survive a rewrite.
    // A stray last byte of an odd-sized file cannot be a character and is dropped.
    const qsizetype count = bytes.size() / 2;
    QString text(count, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < count; ++i) {
        const uchar first = src[2 * i];
        const uchar second = src[2 * i + 1];
        // Big-endian takes the first byte as the high half: bytes 0x00 0x41 give U+0041 big-endian
        // and U+4100 little-endian.
        text[i] = bigEndian ? QChar(ushort(first << 8 | second)) : QChar(ushort(second << 8 | first));
    }
    return text;
}

QByteArray encodeUtf16(const QString &text, bool bigEndian)
{
    // The mirror of decodeUtf16, so a decoded body encodes back to the same bytes, less a dropped
    // stray last byte.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort unit = text[i].unicode();
        const auto high = char(unit >> 8);
        const auto low = char(unit & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    return bytes;
}

QString decodeWindows1252(const QByteArray &bytes)
{
    // Stateless, so each call decodes its whole array on its own; the decoder is invalid when Qt
    // has no such code page.
    QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
    if (decoder.isValid())
        return decoder.decode(bytes);
    // A Qt without the code page: Latin-1 agrees on every byte outside 0x80-0x9F.
    return QString::fromLatin1(bytes);
}

// Sets encoding as a second result. A UTF-16 mark decides at once and UTF-8 is not tried;
// otherwise one UTF-8 decoding error anywhere makes the whole file Windows-1252.
QString decode(const QByteArray &bytes, Encoding &encoding)
{
    if (bytes.startsWith(utf16LEBom)) {
        encoding = Encoding::Utf16LE;
        return decodeUtf16(bytes.sliced(utf16LEBom.size()), false);
    }
    if (bytes.startsWith(utf16BEBom)) {
        encoding = Encoding::Utf16BE;
        return decodeUtf16(bytes.sliced(utf16BEBom.size()), true);
    }
    const bool hasUtf8Bom = bytes.startsWith(utf8Bom);
    const QByteArray body = hasUtf8Bom ? bytes.sliced(utf8Bom.size()) : bytes;
    // The mark is handled above; a second one is content and must come back as it was. Stateless:
    // a sequence cut off at the end is no UTF-8, not the start of a character still to come.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        encoding = hasUtf8Bom ? Encoding::Utf8WithBom : Encoding::Utf8;
        return text;
    }
    encoding = Encoding::Windows1252;
    // Decodes the original bytes, mark included, so a file with a UTF-8 mark but invalid content
    // keeps the mark's bytes as characters of its first line.
    return decodeWindows1252(bytes);
}

// Writes the same mark that decode found, so a marked file keeps its mark.
QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16LE:
        return utf16LEBom + encodeUtf16(text, false);
    case Encoding::Utf16BE:
        return utf16BEBom + encodeUtf16(text, true);
    case Encoding::Utf8WithBom:
        return utf8Bom + text.toUtf8();
    case Encoding::Utf8:
    case Encoding::Windows1252: // legacy 8-bit files move to UTF-8 on their first write
        break;
    }
    return text.toUtf8();
}

// Only LF ends a line, and a CR counts only right before an LF. Example: "a\r\nb\rc\n" gives {"a",
// "\r\n"} and {"b\rc", "\n"}. Empty text gives no lines, and text ending in a line break gives no
// empty last line, so joinLines returns exactly the input.
QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
        if (lf < 0) {
            lines.append({text.sliced(start), QString()});
            break;
        }
        // lf > start keeps the CR test inside the current line; at lf == start the character
        // before is the previous line's LF.
        const bool crlf = lf > start && text[lf - 1] == QLatin1Char('\r');
        const qsizetype end = crlf ? lf - 1 : lf;
        lines.append({text.sliced(start, end - start), crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")});
        start = lf + 1;
    }
    return lines;
}

QString joinLines(const QList<Line> &lines)
{
    QString text;
    for (const Line &line : lines)
        text += line.text + line.ending;
    return text;
}

// doc is filled only when this returns Loaded. A failed open counts as Missing only when nothing
// exists at the path, so a file without read permission is Unreadable.
LoadStatus load(const QString &path, Document &doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? LoadStatus::Unreadable : LoadStatus::Missing;
    const QByteArray bytes = file.readAll();
    // readAll can fail partway; this check keeps a partly read file from counting as loaded.
    if (file.error() != QFileDevice::NoError)
        return LoadStatus::Unreadable;
    doc.lines = splitLines(decode(bytes, doc.encoding));
    // The first line that has an ending sets the newline for added lines; a file whose only line
    // has no ending keeps the CR LF default.
    for (const Line &line : std::as_const(doc.lines)) {
        if (!line.ending.isEmpty()) {
            doc.newline = line.ending;
            break;
        }
    }
    return LoadStatus::Loaded;
}

// name views into the text that was parsed, so it is valid only while that QString lives
// unchanged.
struct ParsedLine
{
    enum Kind
    {
        Other,
        Blank,
        Comment,
        Section,
        Key,
    } kind = Other;
    QStringView name;
    qsizetype equals = -1; // position of the '=' of a key line
};

// The order of the checks decides the kind: a ';' or '[' as first non-blank makes a comment or
// section even when the line holds '=', so "[a=b" is section "a=b". A section without ']' takes
// the rest of the line as its name.
ParsedLine parse(const QString &text)
{
    const QStringView content = trimBlanks(text);
    if (content.isEmpty())
        return {ParsedLine::Blank, {}, -1};
    if (content.front() == QLatin1Char(';'))
        return {ParsedLine::Comment, {}, -1};
    if (content.front() == QLatin1Char('[')) {
        QStringView name = content.sliced(1);
        const qsizetype close = name.indexOf(QLatin1Char(']'));
        if (close >= 0)
            name = name.first(close);
        return {ParsedLine::Section, trimBlanks(name), -1};
    }
    // equals is found in the untrimmed text, because valueOf and writeString slice that same text.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {ParsedLine::Other, {}, -1};
    const QStringView name = trimBlanks(QStringView(text).first(equals));
    // A line such as "=x", with nothing before the '=', is not a key.
    if (name.isEmpty())
        return {ParsedLine::Other, {}, -1};
    return {ParsedLine::Key, name, equals};
}

QString valueOf(const QString &text, qsizetype equals)
{
    // Blanks after the '=' are trimmed, then one pair of matching quotes is dropped: ` "ab" `
    // gives ab, 'a" stays as it is, and "" gives an empty value. Blanks inside the quotes are
    // kept.
    QStringView value = trimBlanks(QStringView(text).sliced(equals + 1));
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

// Index of the first key line named key inside a section named section.
std::optional<qsizetype> findKey(const QList<Line> &lines, const QString &section, const QString &key)
{
    // Before the first section header inSection is false, so keys there are never found. A later
    // repeat of the section switches back in, so a key only in a repeated section is found.
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parse(lines[i].text);
        if (parsed.kind == ParsedLine::Section)
            inSection = sameName(parsed.name, section);
        else if (inSection && parsed.kind == ParsedLine::Key && sameName(parsed.name, key))
            return i;
    }
    return std::nullopt;
}

// Where a new key of the section goes: after the last entry of its first occurrence.
std::optional<qsizetype> findInsertPosition(const QList<Line> &lines, const QString &section)
{
    // Starts just past the header of the first matching section and moves past each Key or Other
    // line in it, so trailing blank lines and comments stay after the new key. Example: "[s]",
    // "a=1", "", ";c", "[t]" gives the index after "a=1". The scan stops at the next header;
    // nullopt means the section is absent.
    std::optional<qsizetype> position;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parse(lines[i].text);
        if (parsed.kind == ParsedLine::Section) {
            if (position)
                break;
            if (sameName(parsed.name, section))
                position = i + 1;
        } else if (position && (parsed.kind == ParsedLine::Key || parsed.kind == ParsedLine::Other)) {
            position = i + 1;
        }
    }
    return position;
}

QString storableValue(const QString &value)
{
    QString oneLine = value;
    // CR LF is replaced before lone CR and LF, so the pair becomes one space rather than two.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool wouldBeTrimmed = !oneLine.isEmpty() && (isBlank(oneLine.front()) || isBlank(oneLine.back()));
    const bool wouldBeUnquoted =
        oneLine.size() >= 2 && isQuote(oneLine.front()) && oneLine.back() == oneLine.front();
    // Quotes are added only when valueOf would change the value: " x" is written as "" x"", and
    // "a" in quotes is wrapped once more so one pair survives the read.
    if (wouldBeTrimmed || wouldBeUnquoted)
        return QLatin1Char('"') + oneLine + QLatin1Char('"');
    return oneLine;
}

bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

void checkNames(const QString &section, const QString &key)
{
    // Rejects names that parse would read back differently: end blanks get trimmed, ']' ends a
    // section name early, '=' splits a key, a leading '[' or ';' makes a section or comment, and a
    // line break splits the line.
    const bool sectionOk = !section.isEmpty() && trimBlanks(section).size() == section.size() &&
                           !section.contains(QLatin1Char(']')) && !hasLineBreak(section);
    const bool keyOk = !key.isEmpty() && trimBlanks(key).size() == key.size() &&
                       !key.contains(QLatin1Char('=')) && !hasLineBreak(key) &&
                       !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';'));
    if (!sectionOk || !keyOk)
        throw std::invalid_argument("INI section or key name cannot be stored on one line");
}

// A last line may end in a lone CR that belongs to its text; an LF after it would pair with
// that CR into one line break and take it from the text, so such a line ends in CR LF.
void ensureEnding(Line &line, const QString &newline)
{
    if (!line.ending.isEmpty())
        return;
    // Example: "x=1\r" without an ending gets CR LF, is written "x=1\r\r\n", and splitLines reads
    // its text back as "x=1\r".
    line.ending = line.text.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r\n") : newline;
}

} // namespace

IniWriteError::IniWriteError(const QString &path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString()), m_path(path)
{
}

// The path is made absolute once, here, so a later change of the working directory does not move
// the file.
IniFile::IniFile(QString path) : m_path(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())) {}

// Every call loads and parses the whole file; for a found key parse runs again only to get the '='
// position.
QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    Document doc;
    if (load(m_path, doc) != LoadStatus::Loaded)
        return defaultValue;
    const std::optional<qsizetype> index = findKey(doc.lines, section, key);
    if (!index)
        return defaultValue;
    const QString &text = doc.lines[*index].text;
    return valueOf(text, parse(text).equals);
}

// Names are compared without case, and the first spelling met is kept.
QStringList IniFile::sections() const
{
    Document doc;
    QStringList names;
    if (load(m_path, doc) != LoadStatus::Loaded)
        return names;
    for (const Line &line : std::as_const(doc.lines)) {
        const ParsedLine parsed = parse(line.text);
        if (parsed.kind != ParsedLine::Section)
            continue;
        const QString name = parsed.name.toString();
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    Document doc;
    QStringList names;
    if (load(m_path, doc) != LoadStatus::Loaded)
        return names;
    bool inSection = false;
    for (const Line &line : std::as_const(doc.lines)) {
        const ParsedLine parsed = parse(line.text);
        if (parsed.kind == ParsedLine::Section) {
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == ParsedLine::Key) {
            const QString name = parsed.name.toString();
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
    }
    return names;
}

// Goes through keys(), so a missing or unreadable file answers false and case does not matter.
bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return keys(section).contains(key, Qt::CaseInsensitive);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Names are checked first, so a bad name throws before the file is read or written.
    checkNames(section, key);

    Document doc;
    const LoadStatus status = load(m_path, doc);
    // Replacing a file we could not read would throw away everything else in it.
    if (status == LoadStatus::Unreadable)
        throw IniWriteError(m_path);
    // The decoded text as loaded, compared below with the result to skip a write that changes
    // nothing.
    const QString oldText = joinLines(doc.lines);

    QList<Line> &lines = doc.lines;
    const QString stored = storableValue(value);
    if (const std::optional<qsizetype> index = findKey(lines, section, key)) {
        // Keep the file's spelling and indentation of the key; only the value changes.
        Line &line = lines[*index];
        // Everything up to and including the '=' stays, so " Key = old" becomes " Key =new".
        line.text = line.text.first(parse(line.text).equals + 1) + stored;
    } else if (const std::optional<qsizetype> position = findInsertPosition(lines, section)) {
        // The line before the new one may be an unterminated last line; giving it an ending keeps
        // the new key from joining it.
        if (*position > 0)
            ensureEnding(lines[*position - 1], doc.newline);
        lines.insert(*position, {key + QLatin1Char('=') + stored, doc.newline});
    } else {
        // A new section is set apart by a blank line unless the last line is blank already; an
        // empty or missing file starts with the header.
        if (!lines.isEmpty()) {
            ensureEnding(lines.last(), doc.newline);
            if (parse(lines.last().text).kind != ParsedLine::Blank)
                lines.append({QString(), doc.newline});
        }
        lines.append({QLatin1Char('[') + section + QLatin1Char(']'), doc.newline});
        lines.append({key + QLatin1Char('=') + stored, doc.newline});
    }

    const QString newText = joinLines(lines);
    // Only a loaded file is skipped, and a Windows-1252 file then stays 8-bit until a write
    // changes its text.
    if (status == LoadStatus::Loaded && newText == oldText)
        return; // the file already says exactly this

    // The file holds credentials: a new one is for its owner only.
    if (ReplaceFileAtomically(m_path, encode(newText, doc.encoding),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw IniWriteError(m_path);
}

// Unlike writeString, a missing file is no error here: there is nothing to remove.
void IniFile::removeKey(const QString &section, const QString &key)
{
    Document doc;
    const LoadStatus status = load(m_path, doc);
    if (status == LoadStatus::Missing)
        return;
    if (status == LoadStatus::Unreadable)
        throw IniWriteError(m_path);

    QList<Line> kept;
    bool inSection = false;
    for (const Line &line : std::as_const(doc.lines)) {
        const ParsedLine parsed = parse(line.text);
        if (parsed.kind == ParsedLine::Section)
            inSection = sameName(parsed.name, section);
        else if (inSection && parsed.kind == ParsedLine::Key && sameName(parsed.name, key))
            continue;
        kept.append(line);
    }
    // Nothing was dropped, so the file is not rewritten.
    if (kept.size() == doc.lines.size())
        return;

    if (ReplaceFileAtomically(m_path, encode(joinLines(kept), doc.encoding)))
        throw IniWriteError(m_path);
}
