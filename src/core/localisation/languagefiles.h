#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The language files beside the executable and the choice of one at start-up.
//
// A language file is UTF-8 text (a byte-order mark is skipped, lines may end in CR LF, LF or CR)
// whose lines "{English}Translation" feed the lookup of translation.h. "LanguageCodes.csv" in the
// same folder maps a Windows language identifier to a file: "1031,German.lang.txt".

inline const QString LanguagesFolderName = QStringLiteral("Languages");
inline const QString LanguageFileSuffix = QStringLiteral(".lang.txt");
inline const QString LanguageCodeTableName = QStringLiteral("LanguageCodes.csv");
// The language the texts are written in: it needs no file.
inline const QString BuiltInLanguage = QStringLiteral("English");

// Set by InitLanguage and only read afterwards.
QString LanguagesFolder();      // <executable folder>/Languages
QStringList LanguageFileList(); // names of the files found there, by name
QString CurrentLanguageName();  // "German" for German.lang.txt; empty when none is loaded

// The file name up to its first ".lang.txt"; empty when it holds none (as "Xlang.txt" does).
QString LanguageNameOf(const QString &fileName);

// Adds to the language file list every file of the folder whose name ends in "lang.txt".
void FindLanguageFiles(const QString &folder);

// The lines of a language file, or nothing when it cannot be read. A file too large to be a
// language file is read only as far as its last whole line within the limit.
std::optional<QStringList> ReadLanguageFile(const QString &path);
inline constexpr qint64 MaxLanguageFileBytes = 4 * 1024 * 1024;

// The lines of a code table: decoded by its byte-order mark, else as UTF-8 when it is valid
// UTF-8, else as Windows-1252. Nothing when it cannot be read.
std::optional<QStringList> ReadCodeTable(const QString &path);

// The file name on the first line whose code (before the first comma, trimmed) is the decimal
// identifier; empty when no line has it.
QString LanguageFileForCode(const QStringList &codeTable, int languageId);

// Finds the language files beside the executable and loads one: the one named by `Filename`
// when it is in the folder (compared without regard to case), else the one the code table
// gives for the display language. A remembered "English.lang.txt" that has no file stands for
// the built-in English and loads nothing. Only names found in the folder are ever opened.
void InitLanguage(const QString &Filename, const QString &executableFolder, int displayLanguage);
