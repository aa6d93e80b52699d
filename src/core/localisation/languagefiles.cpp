#include "localisation/languagefiles.h"

#include "app/identity.h"
#include "localisation/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

struct LanguageState
{
    QString folder;
    QStringList files;
    QString currentName;
};

// Filled once at start-up and only read afterwards, so no lock.
LanguageState &state()
{
    static LanguageState languages;
    return languages;
}

constexpr qint64 MaxCodeTableBytes = 1024 * 1024;

// Up to `limit` bytes of a regular file; nothing when it cannot be opened or read. A FIFO or
// device never counts as a file, so nothing here can wait on one.
std::optional<QByteArray> readBytes(const QString &path, qint64 limit)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.size() > limit) {
        // The last line may be cut in the middle: keep only whole lines.
        bytes.truncate(limit);
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(lastBreak < 0 ? 0 : lastBreak);
    }
    return bytes;
}

// Lines end in CR LF, LF or CR; a last line break starts no further line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString decodeCodeTable(const QByteArray &bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Files saved by old Windows editors are in the ANSI code page.
    QStringDecoder ansi("windows-1252", QStringDecoder::Flag::Stateless);
    return ansi.decode(bytes);
}

// The entry of the list with that name, compared without regard to case, as spelled on disk.
QString listedFile(const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const QString &file : std::as_const(state().files)) {
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    }
    return {};
}

QString automaticChoice(const QString &folder, int displayLanguage)
{
    const QString codeTablePath = QDir(folder).filePath(LanguageCodeTableName);
    if (!QFileInfo::exists(codeTablePath))
        return {};
    const QStringList codeTable = ReadCodeTable(codeTablePath).value_or(QStringList());
    return listedFile(LanguageFileForCode(codeTable, displayLanguage));
}

} // namespace

QString LanguagesFolder()
{
    return state().folder;
}

QStringList LanguageFileList()
{
    return state().files;
}

QString CurrentLanguageName()
{
    return state().currentName;
}

QString LanguageNameOf(const QString &fileName)
{
    const qsizetype end = fileName.indexOf(LanguageFileSuffix, 0, Qt::CaseInsensitive);
    return end < 0 ? QString() : fileName.left(end);
}

void FindLanguageFiles(const QString &folder)
{
    // Name filters match without regard to case, as the directory search on Windows does.
    const QStringList found =
        QDir(folder).entryList({QStringLiteral("*lang.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    state().files.append(found);
}

std::optional<QStringList> ReadLanguageFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path, MaxLanguageFileBytes);
    if (!bytes)
        return std::nullopt;
    // Invalid UTF-8 becomes replacement characters: the other lines still translate. Stateless,
    // so that a sequence cut off at the end of the file is one too instead of vanishing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return splitLines(utf8.decode(*bytes));
}

std::optional<QStringList> ReadCodeTable(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path, MaxCodeTableBytes);
    if (!bytes)
        return std::nullopt;
    return splitLines(decodeCodeTable(*bytes));
}

QString LanguageFileForCode(const QStringList &codeTable, int languageId)
{
    const QString code = QString::number(languageId);
    for (const QString &line : codeTable) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        if (line.left(comma).trimmed() == code)
            return line.mid(comma + 1).trimmed();
    }
    return {};
}

void InitLanguage(const QString &Filename, const QString &executableFolder, int displayLanguage)
{
    state() = {};
    SetLoadedLanguage({}, {});
    const QString folder = ShippedFilePath(executableFolder, LanguagesFolderName);
    state().folder = folder;
    if (!QFileInfo(folder).isDir())
        return;
    FindLanguageFiles(folder);

    const QString wanted = Filename.trimmed();
    QString chosen = listedFile(wanted);
    const bool builtInEnglish =
        wanted.compare(BuiltInLanguage + LanguageFileSuffix, Qt::CaseInsensitive) == 0;
    if (chosen.isEmpty() && !builtInEnglish)
        chosen = automaticChoice(folder, displayLanguage);
    if (chosen.isEmpty())
        return;

    const QString path = QDir(folder).filePath(chosen);
    if (!QFileInfo(path).isFile())
        return;
    state().currentName = LanguageNameOf(chosen);
    // A file that cannot be read leaves the table empty: every text stays English.
    SetLoadedLanguage(path, ReadLanguageFile(path).value_or(QStringList()));
}
