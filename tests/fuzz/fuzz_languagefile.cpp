// The language files and the code table that picks one.
//
// Built files: a table of (English, translation) pairs written as "{English}Translation" lines
// among lines of any other form, UTF-8 with or without a byte-order mark, each line ended by
// CR LF, LF or CR, reads back that table: each English text finds its first translation, a text
// not in the table finds itself, and the other lines disturb nothing. A code table in any
// encoding the reader takes (UTF-8, UTF-16 or UTF-32 with their marks, Windows-1252) gives for
// each code the first file name written for it, trimmed, and nothing for a code it lacks; loading
// by that code, or by the file's name in another case, loads the file and its translations.
// Raw files: the lines are the text decoded as UTF-8 (bad bytes as U+FFFD), split at every line
// end and at nothing else; each entry line's English finds the first line written for it; each
// code written in decimal finds the first name written for it.
//
// Input: a mode byte. Even: the tables and their spelling. Odd: a raw language file and code table.

#include "fuzzinput.h"
#include "localisation/languagefiles.h"
#include "localisation/translation.h"

#include <QDir>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray LineEnds[] = {"\r\n", "\n", "\r"};
const QString FileName = QStringLiteral("Fuzz.lang.txt");

QByteArray withoutLineEnds(QByteArray bytes)
{
    return bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
}

QString textFrom(FuzzInput &in)
{
    return QString::fromUtf8(withoutLineEnds(in.piece()));
}

QString visibleList(const QStringList &lines)
{
    QStringList shown;
    for (const QString &line : lines)
        shown.append(Visible(line));
    return shown.join(QStringLiteral(" | "));
}

// The lines in order, each with a line end the input picks, the last maybe without one.
QByteArray joinLines(FuzzInput &in, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        if (i + 1 < lines.size() || in.flag())
            bytes += LineEnds[in.pick(3)];
    }
    return bytes;
}

// The folder the executable would be in, with its "Languages" folder beside it.
QString executableFolder()
{
    static const QString folder = [] {
        const QString path = ScratchPath(QStringLiteral("exe"));
        if (!QDir().mkpath(QDir(path).filePath(LanguagesFolderName)))
            qFatal("cannot make the languages folder");
        return path;
    }();
    return folder;
}

QString languagesPath(const QString &name)
{
    return QDir(QDir(executableFolder()).filePath(LanguagesFolderName)).filePath(name);
}

// The text in the encoding the input picks, or nothing when that encoding cannot carry it
// unmistakably.
std::optional<QByteArray> encodeTable(FuzzInput &in, const QString &text, QString &encoding)
{
    struct Form
    {
        const char *name;
        QStringConverter::Encoding encoding;
        bool mark;
    };
    static const Form forms[] = {
        {"UTF-8", QStringConverter::Utf8, false},      {"UTF-8 marked", QStringConverter::Utf8, true},
        {"UTF-16LE", QStringConverter::Utf16LE, true}, {"UTF-16BE", QStringConverter::Utf16BE, true},
        {"UTF-32LE", QStringConverter::Utf32LE, true}, {"UTF-32BE", QStringConverter::Utf32BE, true},
    };
    const int choice = in.pick(int(std::size(forms)) + 1);
    if (choice == int(std::size(forms))) {
        encoding = QStringLiteral("Windows-1252");
        QStringEncoder ansi("windows-1252", QStringEncoder::Flag::Stateless);
        const QByteArray bytes = ansi.encode(text);
        if (ansi.hasError() || QStringDecoder("windows-1252").decode(bytes) != text)
            return std::nullopt;
        // Text that is also valid UTF-8, or starts like a byte-order mark, is read as that.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(bytes);
        if ((!utf8.hasError() && asUtf8 != text) || QStringConverter::encodingForData(bytes))
            return std::nullopt;
        return bytes;
    }
    const Form &form = forms[choice];
    encoding = QString::fromLatin1(form.name);
    // UTF-16's mark and a first U+0000 spell UTF-32's mark.
    if (form.encoding == QStringConverter::Utf16LE && text.startsWith(QChar(0)))
        return std::nullopt;
    QStringEncoder encoder(form.encoding,
                           form.mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return QByteArray(encoder.encode(text));
}

// The name as the table may spell it: another case, blanks around.
QString spelledName(FuzzInput &in)
{
    const int spelling = in.pick(4);
    const QString name = spelling == 1 ? FileName.toUpper() : spelling == 2 ? FileName.toLower() : FileName;
    return spelling == 3 ? QStringLiteral(" \t") + name + QLatin1Char(' ') : name;
}

void checkBuiltFiles(FuzzInput &in)
{
    // The language file.
    QList<QPair<QString, QString>> pairs;
    QList<QByteArray> lines;
    const int lineCount = in.pick(10);
    for (int i = 0; i < lineCount; ++i) {
        if (in.pick(3) != 0) {
            // "}" ends the English text: the form has no room for one inside it.
            const QString english = textFrom(in).remove(QLatin1Char('}'));
            const QString translation = textFrom(in);
            pairs.append({english, translation});
            lines.append(QByteArray("{") + english.toUtf8() + '}' + translation.toUtf8());
        } else {
            // Any bytes, as long as they do not make an entry.
            QByteArray other = withoutLineEnds(in.piece());
            if (other.contains('{'))
                other.replace('}', QByteArray());
            lines.append(other);
        }
    }
    const bool marked = in.flag();
    const QByteArray languageFile =
        (marked ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + joinLines(in, lines);
    const QString probe = textFrom(in).remove(QLatin1Char('}')) + QStringLiteral("?");

    // The code table: names for codes, lines of other forms, and the file's own code.
    QMap<int, QString> names; // the first name written for each code
    QStringList tableLines;
    const int tableCount = in.pick(8);
    for (int i = 0; i < tableCount; ++i) {
        const int code = in.word();
        if (in.pick(3) != 0) {
            const QString name = textFrom(in);
            if (!names.contains(code))
                names.insert(code, name.trimmed());
            const QString blank = in.flag() ? QStringLiteral(" ") : QString();
            tableLines.append(blank + QString::number(code) + blank + QLatin1Char(',') + name);
        } else {
            tableLines.append(textFrom(in).remove(QLatin1Char(',')));
        }
    }
    const int ownCode = 0x10000 + in.word(); // no code written above reaches it
    const QString ownName = spelledName(in);
    tableLines.insert(in.pick(int(tableLines.size()) + 1),
                      QString::number(ownCode) + QLatin1Char(',') + ownName);
    names.insert(ownCode, ownName.trimmed());
    QString encoding;
    QByteArray tableText;
    for (qsizetype i = 0; i < tableLines.size(); ++i) {
        tableText += tableLines[i].toUtf8();
        if (i + 1 < tableLines.size() || in.flag())
            tableText += LineEnds[in.pick(3)];
    }
    const std::optional<QByteArray> table = encodeTable(in, QString::fromUtf8(tableText), encoding);

    WriteBytes(languagesPath(FileName), languageFile);
    const QString fileContext = QStringLiteral("language file: ") + Visible(languageFile);

    const std::optional<QStringList> read = ReadLanguageFile(languagesPath(FileName));
    FUZZ_CHECK(read.has_value(), fileContext);
    const QString readContext =
        QStringLiteral("lines read: ") + visibleList(*read) + QLatin1Char('\n') + fileContext;
    QMap<QString, QString> firstTranslation;
    for (const auto &[english, translation] : std::as_const(pairs)) {
        if (!firstTranslation.contains(english))
            firstTranslation.insert(english, translation);
    }
    for (auto it = firstTranslation.begin(); it != firstTranslation.end(); ++it) {
        const QString found = LookupTranslationIn(it.key(), *read);
        FUZZ_CHECK(found == it.value(),
                   QStringLiteral("{%1} found \"%2\", written \"%3\"\n%4")
                       .arg(Visible(it.key()), Visible(found), Visible(it.value()), readContext));
    }
    if (!firstTranslation.contains(probe))
        FUZZ_CHECK(LookupTranslationIn(probe, *read) == probe, readContext);

    // A table the chosen encoding cannot carry is not written; the language file counts still.
    if (!table)
        return;
    const bool byName = in.flag();
    WriteBytes(languagesPath(LanguageCodeTableName), *table);
    const QString tableContext = encoding + QStringLiteral(" code table: ") + Visible(*table);

    const std::optional<QStringList> codeTable = ReadCodeTable(languagesPath(LanguageCodeTableName));
    FUZZ_CHECK(codeTable.has_value(), tableContext);
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString found = LanguageFileForCode(*codeTable, it.key());
        FUZZ_CHECK(found == it.value(),
                   QStringLiteral("code %1 gives \"%2\", written \"%3\"\nlines read: %4\n%5")
                       .arg(it.key())
                       .arg(Visible(found), Visible(it.value()), visibleList(*codeTable), tableContext));
    }
    const int absent = 0x20000 + in.word();
    FUZZ_CHECK(LanguageFileForCode(*codeTable, absent).isEmpty(), tableContext);

    // Loading: by the name remembered (another case, blanks around), or by the display language.
    InitLanguage(byName ? ownName : QString(), executableFolder(), byName ? absent : ownCode);
    FUZZ_CHECK(CurrentLanguageName() == QStringLiteral("Fuzz") &&
                   LoadedLanguageFile() == languagesPath(FileName),
               QStringLiteral("loaded \"%1\" from %2\n%3")
                   .arg(Visible(CurrentLanguageName()), Visible(LoadedLanguageFile()), tableContext));
    for (auto it = firstTranslation.begin(); it != firstTranslation.end(); ++it) {
        const QString expected = it.value().isEmpty() ? it.key() : it.value();
        FUZZ_CHECK(LookupTranslation(it.key()) == expected,
                   QStringLiteral("{%1} translates as \"%2\"\n%3")
                       .arg(Visible(it.key()), Visible(LookupTranslation(it.key())), readContext));
    }
}

// The lines as the reader promises them, worked out here on their own.
QStringList expectedLines(const QByteArray &bytes)
{
    // Only the first mark is skipped: a second one is a character of the first line.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() && !bytes.contains('\n') && !bytes.contains('\r') ? QStringList()
                                                                            : text.split(QLatin1Char('\n'));
}

void checkRawFiles(FuzzInput &in)
{
    const bool swap = in.flag();
    const QByteArray first = in.piece();
    const QByteArray second = in.rest();
    const QByteArray languageFile = swap ? second : first;
    const QByteArray table = swap ? first : second;
    WriteBytes(languagesPath(FileName), languageFile);
    WriteBytes(languagesPath(LanguageCodeTableName), table);

    const QStringList lines = ReadLanguageFile(languagesPath(FileName)).value();
    const QString context = QStringLiteral("lines read: ") + visibleList(lines) + QStringLiteral("\nfile: ") +
                            Visible(languageFile);
    FUZZ_CHECK(lines == expectedLines(languageFile),
               QStringLiteral("expected: %1\n%2").arg(visibleList(expectedLines(languageFile)), context));
    QStringList seen;
    for (const QString &line : lines) {
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (!line.startsWith(QLatin1Char('{')) || close < 0)
            continue;
        const QString english = line.mid(1, close - 1);
        if (seen.contains(english))
            continue;
        seen.append(english);
        FUZZ_CHECK(LookupTranslationIn(english, lines) == line.mid(close + 1),
                   QStringLiteral("{%1}: %2").arg(Visible(english), context));
    }

    const QStringList codeTable = ReadCodeTable(languagesPath(LanguageCodeTableName)).value();
    QList<int> codes;
    for (const QString &line : codeTable) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), Visible(line));
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        bool number = false;
        const int code = line.left(comma).trimmed().toInt(&number);
        if (comma < 0 || !number || QString::number(code) != line.left(comma).trimmed() ||
            codes.contains(code))
            continue;
        codes.append(code);
        FUZZ_CHECK(LanguageFileForCode(codeTable, code) == line.mid(comma + 1).trimmed(),
                   QStringLiteral("code %1\nlines read: %2\ntable: %3")
                       .arg(code)
                       .arg(visibleList(codeTable), Visible(table)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawFiles, checkBuiltFiles);
}

QList<FuzzSeed> FuzzSeeds()
{
    const QByteArray spelling(24, '\x01');
    return {
        {QStringLiteral("built-entries"), FuzzInputWriter()
                                              .byte(0)
                                              .byte(4)
                                              .byte(1)
                                              .piece("OK")
                                              .piece("Tamam")
                                              .byte(0)
                                              .piece("; translated by hand")
                                              .byte(1)
                                              .piece("INFO:Translated By")
                                              .piece("Ay\xC5\x9F"
                                                     "e, Mehmet")
                                              .byte(2)
                                              .piece("Cancel")
                                              .piece("")
                                              .rest(spelling)
                                              .bytes()},
        {QStringLiteral("built-codes"), FuzzInputWriter()
                                            .byte(0)
                                            .byte(1)
                                            .byte(1)
                                            .piece("Stop")
                                            .piece("Durdur")
                                            .byte(1)
                                            .byte(1)
                                            .piece("")
                                            .byte(3)
                                            .word(1031)
                                            .byte(1)
                                            .piece(" German.lang.txt ")
                                            .byte(1)
                                            .word(1055)
                                            .byte(1)
                                            .piece("T\xC3\xBCrk\xC3\xA7"
                                                   "e.lang.txt")
                                            .byte(0)
                                            .word(7)
                                            .byte(0)
                                            .piece("Code,File")
                                            .rest(spelling)
                                            .bytes()},
        {QStringLiteral("raw-files"),
         FuzzInputWriter()
             .byte(1)
             .byte(0)
             .piece("\xEF\xBB\xBF{OK}Tamam\r\n{Open}A\xC3\xA7\r{OK}Evet\n\xE2\x82\n{Bad}\xFF\xFE\r\n{}empty")
             .rest("1055,Turkish.lang.txt\r\n 1031 , German.lang.txt\n1031,Second.lang.txt\r0x409,Hex\n,none")
             .bytes()},
        {QStringLiteral("raw-utf16-table"), FuzzInputWriter()
                                                .byte(1)
                                                .byte(1)
                                                .piece(QByteArray("\xFF\xFE"
                                                                  "1\0"
                                                                  "0\0"
                                                                  "3\0"
                                                                  "1\0"
                                                                  ",\0"
                                                                  "G\0"
                                                                  "\r\0\n\0",
                                                                  18))
                                                .rest("{Save}Kaydet\xE2")
                                                .bytes()},
    };
}
