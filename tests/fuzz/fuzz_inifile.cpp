// The INI store against any file: a written value reads back, every other key keeps its value
// and its line, a second identical write changes no byte, and a remove takes that key alone.
//
// Input: a flag byte (bit 0: no file at all), the section, the key and the value as pieces, one
// byte each to choose an existing section and key when those pieces are empty, then the file.

#include "fuzzinput.h"
#include "platform/inifile.h"

#include <QFile>
#include <QMap>
#include <QStringDecoder>
#include <stdexcept>

namespace {

using Values = QMap<QPair<QString, QString>, QString>; // (section, key) → value, names folded

struct Snapshot
{
    QStringList sections;
    QMap<QString, QStringList> keys; // by folded section name
    Values values;
};

Snapshot snapshot(const IniFile &ini)
{
    Snapshot s;
    s.sections = ini.sections();
    for (const QString &section : std::as_const(s.sections)) {
        const QStringList keys = ini.keys(section);
        s.keys.insert(section.toCaseFolded(), keys);
        for (const QString &key : keys)
            s.values.insert({section.toCaseFolded(), key.toCaseFolded()}, ini.readString(section, key));
    }
    return s;
}

QString asStored(QString value)
{
    return value.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QStringList without(QStringList names, const QString &name)
{
    names.removeIf([&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    return names;
}

struct Lines
{
    QStringList texts;   // without their line endings
    bool unicode = true; // UTF-16 with its mark or valid UTF-8; else read as Windows-1252
    bool marked = false; // starts with a byte-order mark, which belongs to no line
};

// The file's lines as the store promises to read them, decoded here on their own.
Lines linesOf(const QByteArray &bytes)
{
    Lines lines;
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        lines.marked = true;
        const bool big = bytes.startsWith("\xFE\xFF");
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = quint8(bytes[i]);
            const auto b = quint8(bytes[i + 1]);
            text += QChar(big ? ushort(a << 8 | b) : ushort(b << 8 | a));
        }
    } else {
        // Stateless: a sequence cut off at the end is an error here, as it must be for the store.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            lines.unicode = false;
            text = QStringDecoder("windows-1252", QStringDecoder::Flag::Stateless).decode(bytes);
        } else if (text.startsWith(QChar::ByteOrderMark)) {
            lines.marked = true;
            text.remove(0, 1);
        }
    }
    lines.texts = text.split(QLatin1Char('\n'));
    const QString last = lines.texts.takeLast(); // after the last line feed
    for (QString &line : lines.texts) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!last.isEmpty())
        lines.texts.append(last);
    return lines;
}

bool isSubsequence(const QStringList &part, const QStringList &whole)
{
    qsizetype at = 0;
    for (const QString &line : whole) {
        if (at < part.size() && part[at] == line)
            ++at;
    }
    return at == part.size();
}

QString describe(const QByteArray &before, const QByteArray &after)
{
    return QStringLiteral("before: %1\nafter:  %2").arg(Visible(before), Visible(after));
}

// Every key of `before` but (section, key) reads as it did.
void checkOtherValues(const Snapshot &before, const Snapshot &after, const QString &section,
                      const QString &key, const QString &context)
{
    for (auto it = before.values.begin(); it != before.values.end(); ++it) {
        if (it.key() == qMakePair(section.toCaseFolded(), key.toCaseFolded()))
            continue;
        FUZZ_CHECK(after.values.value(it.key(), QStringLiteral("<gone>")) == it.value(),
                   QStringLiteral("[%1] %2 was \"%3\", now \"%4\"\n%5")
                       .arg(Visible(it.key().first), Visible(it.key().second), Visible(it.value()),
                            Visible(after.values.value(it.key(), QStringLiteral("<gone>"))), context));
    }
}

// The key lists of every section but `section` are unchanged; that one differs by `key` alone.
void checkKeyLists(const Snapshot &before, const Snapshot &after, const QString &section, const QString &key,
                   const QString &context)
{
    for (const QString &name : after.sections) {
        const QStringList was = before.keys.value(name.toCaseFolded());
        const QStringList is = after.keys.value(name.toCaseFolded());
        const bool touched = name.compare(section, Qt::CaseInsensitive) == 0;
        FUZZ_CHECK(touched ? without(was, key) == without(is, key) : was == is,
                   QStringLiteral("keys of [%1]: %2 became %3\n%4")
                       .arg(Visible(name), Visible(was.join(u',')), Visible(is.join(u',')), context));
    }
}

void checkWrite(IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    const QString path = ini.path();
    const QByteArray before = ReadBytes(path);
    const Snapshot old = snapshot(ini);
    const bool existed = ini.hasKey(section, key);
    try {
        ini.writeString(section, key, value);
    } catch (const std::invalid_argument &) {
        FUZZ_CHECK(ReadBytes(path) == before, QStringLiteral("a refused name changed the file"));
        return;
    }
    const QByteArray after = ReadBytes(path);
    const QString context = describe(before, after);

    FUZZ_CHECK(ini.readString(section, key) == asStored(value),
               QStringLiteral("[%1] %2 wrote \"%3\", reads \"%4\"\n%5")
                   .arg(Visible(section), Visible(key), Visible(value), Visible(ini.readString(section, key)),
                        context));
    const Snapshot now = snapshot(ini);
    checkOtherValues(old, now, section, key, context);
    checkKeyLists(old, now, section, key, context);
    const bool newSection = !old.sections.contains(section, Qt::CaseInsensitive);
    FUZZ_CHECK(now.sections == (newSection ? old.sections + QStringList{section} : old.sections),
               QStringLiteral("sections %1 became %2\n%3")
                   .arg(Visible(old.sections.join(u',')), Visible(now.sections.join(u',')), context));

    // Every other line is kept as it was: one line replaced, or lines added between the old ones.
    const Lines oldLines = linesOf(before);
    const Lines newLines = linesOf(after);
    FUZZ_CHECK(newLines.unicode || after == before,
               QStringLiteral("the store wrote a file it cannot read back as UTF\n") + context);
    FUZZ_CHECK(before.isEmpty() || !oldLines.unicode || newLines.marked == oldLines.marked,
               QStringLiteral("a write added or dropped the byte-order mark\n") + context);
    if (existed) {
        qsizetype changed = 0;
        for (qsizetype i = 0; i < std::min(oldLines.texts.size(), newLines.texts.size()); ++i)
            changed += oldLines.texts[i] != newLines.texts[i];
        FUZZ_CHECK(oldLines.texts.size() == newLines.texts.size() && changed <= 1,
                   QStringLiteral("replacing a value changed other lines\n") + context);
    } else {
        const qsizetype added = newLines.texts.size() - oldLines.texts.size();
        FUZZ_CHECK(added >= 1 && added <= 3 && isSubsequence(oldLines.texts, newLines.texts),
                   QStringLiteral("adding a key changed other lines\n") + context);
    }

    ini.writeString(section, key, value);
    FUZZ_CHECK(ReadBytes(path) == after,
               QStringLiteral("the same write again changed the file\n") + describe(after, ReadBytes(path)));
}

void checkRemove(IniFile &ini, const QString &section, const QString &key)
{
    const QString path = ini.path();
    const QByteArray before = ReadBytes(path);
    const Snapshot old = snapshot(ini);
    ini.removeKey(section, key);
    const QByteArray after = ReadBytes(path);
    const QString context = describe(before, after);

    FUZZ_CHECK(!ini.hasKey(section, key),
               QStringLiteral("[%1] %2 is still there\n%3").arg(Visible(section), Visible(key), context));
    const Snapshot now = snapshot(ini);
    checkOtherValues(old, now, section, key, context);
    checkKeyLists(old, now, section, key, context);
    FUZZ_CHECK(now.sections == old.sections, QStringLiteral("a remove changed the sections\n") + context);

    FUZZ_CHECK(isSubsequence(linesOf(after).texts, linesOf(before).texts),
               QStringLiteral("a remove changed lines it kept\n") + context);
}

// A name from the piece, or, for an empty piece, one of those already there.
QString nameFrom(const QByteArray &piece, quint8 choice, const QStringList &present, const QString &otherwise)
{
    if (!piece.isEmpty())
        return QString::fromUtf8(piece);
    return present.isEmpty() ? otherwise : present[choice % present.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const bool noFile = in.flag();
    const QByteArray sectionPiece = in.piece();
    const QByteArray keyPiece = in.piece();
    const QString value = QString::fromUtf8(in.piece());
    const quint8 sectionChoice = in.byte();
    const quint8 keyChoice = in.byte();
    const QByteArray file = in.rest();

    const QString path = ScratchPath(QStringLiteral("settings.ini"));
    QFile::remove(path);
    if (!noFile)
        WriteBytes(path, file);

    IniFile ini(path);
    const QString section = nameFrom(sectionPiece, sectionChoice, ini.sections(), QStringLiteral("S"));
    const QString key = nameFrom(keyPiece, keyChoice, ini.keys(section), QStringLiteral("k"));
    checkWrite(ini, section, key, value);
    checkRemove(ini, section, key);
    return 0;
}

QList<FuzzSeed> FuzzSeeds()
{
    struct Case
    {
        const char *name;
        QByteArray section, key, value, file;
        bool noFile = false;
    };
    const QByteArray utf16("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22);
    const QList<Case> cases = {
        {"new-file", "Settings", "KeyIBM", "abc", {}, true},
        {"replace", "Settings", "KeyIBM", "new", "; top\r\n[settings]\r\n  keyibm = old\r\nUnknown=1\r\n"},
        {"add-to-section", "Settings", "Region", "eastus", "[Settings]\nA=1\n\n; next\n[Other]\nB=2\n"},
        {"new-section", "Settings", "k", "x", "[Other]\nB=2"},
        {"lone-cr-last-line", "S", "j", "x", "[S]\nk=v\r"},
        {"line-breaks-in-value", "S", "k", "a\r\nb\nc\rd", "[S]\r\n"},
        {"quoted-and-blank-values", "S", "k", " 'a' ", "[S]\nq=\"x\"\nb=  y  \n"},
        {"duplicates", "s", "", "z", "[S]\nk=1\n[T]\nk=2\n[s]\nK=3\nj=4\n"},
        {"utf8-bom", "S", "k", "\xC3\xA9", "\xEF\xBB\xBF[S]\nA=1\n"},
        {"windows-1252", "S", "k", "x", "[S]\r\nRegion=caf\xE9\r\n"},
        {"utf16", "S", "k", "\xE6\x97\xA5", utf16},
        {"refused-name", "a]b", "k", "x", "[S]\nk=v\n"},
    };
    QList<FuzzSeed> seeds;
    for (const Case &c : cases) {
        FuzzInputWriter w;
        w.byte(c.noFile).piece(c.section).piece(c.key).piece(c.value).byte(1).byte(1).rest(c.file);
        seeds.append({QString::fromLatin1(c.name), w.bytes()});
    }
    return seeds;
}
