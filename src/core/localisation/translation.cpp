#include "localisation/translation.h"

#include <optional>

namespace {

struct LoadedLanguage
{
    QString file;
    QStringList lines;
};

// Filled once at start-up and only read afterwards, so no lock.
LoadedLanguage &loadedLanguage()
{
    static LoadedLanguage language;
    return language;
}

// The text after the first closing brace of the first line that begins with {english}.
std::optional<QString> findEntry(const QString &english, const QStringList &lines)
{
    const QString key = QLatin1Char('{') + english + QLatin1Char('}');
    for (const QString &line : lines) {
        if (line.startsWith(key))
            return line.mid(line.indexOf(QLatin1Char('}')) + 1);
    }
    return std::nullopt;
}

} // namespace

void SetLoadedLanguage(const QString &languageFile, const QStringList &lines)
{
    loadedLanguage() = {languageFile, lines};
}

QString LoadedLanguageFile()
{
    return loadedLanguage().file;
}

QString LookupTranslation(const QString &english)
{
    const LoadedLanguage &language = loadedLanguage();
    if (language.file.isEmpty())
        return english;
    const std::optional<QString> entry = findEntry(english, language.lines);
    return entry && !entry->isEmpty() ? *entry : english;
}

QString LookupTranslationIn(const QString &english, const QStringList &lines)
{
    return findEntry(english, lines).value_or(english);
}
