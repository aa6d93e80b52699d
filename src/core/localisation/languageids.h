#pragma once

#include <QLocale>
#include <QString>

// Windows language identifiers (LANGID/LCID), which the code table of the language files and the
// maker's service speak, for the locales of this system. Our own table: a locale it does not
// know has no identifier (0).

// The identifier of a locale: its language, script and country first, then language and country.
// The "C" locale is English (United States), 1033, as Windows reports a thread without a locale.
int WindowsLanguageId(const QLocale &locale);

// The identifier of a BCP 47 tag such as "de-DE", "de" or "zh-Hant-TW"; 0 for an unknown tag.
int WindowsLanguageIdForTag(const QString &tag);

// "language-COUNTRY" (ISO 639 and ISO 3166) of an identifier, such as "de-DE"; empty when unknown.
QString LocaleNameForLanguageId(int languageId);

// The user's display language: the first of the system's user-interface languages that has
// an identifier; 0 when none has.
int UserDisplayLanguage();

// A locale as "language-COUNTRY", such as "en-US"; "xx" for a locale that names no country.
// The "C" locale reads as "en-US", as Windows reports a thread without a locale.
QString LocaleNameOf(const QLocale &locale);

// The user's locale, as LocaleNameOf() writes it.
QString LocaleName2();
