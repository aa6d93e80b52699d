#pragma once

#include <QString>
#include <QStringList>

// Process-wide table of the loaded language file. Empty file name: no language loaded.
void SetLoadedLanguage(const QString &languageFile, const QStringList &lines);
QString LoadedLanguageFile();

// The translation of an English text from the loaded language, or the text itself.
QString LookupTranslation(const QString &english);

// The same search over lines the caller has read; an entry with nothing after its
// brace yields an empty string here.
QString LookupTranslationIn(const QString &english, const QStringList &lines);
