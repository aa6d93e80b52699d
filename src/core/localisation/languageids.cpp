/*
 * Translates between Qt locales or BCP 47 tags and Windows language identifiers through one fixed
 * table of language, script, country and identifier rows. WindowsLanguageId scans the table for
 * the best row, and WindowsLanguageIdForTag and UserDisplayLanguage build on it;
 * UserDisplayLanguage tries the system's user-interface languages in order.
 * LocaleNameForLanguageId reads the table the other way. LocaleNameOf spells any Qt locale from
 * Qt's own codes, so it can name countries the table lacks. The C locale stands for English
 * (United States) throughout.
 */
#include "localisation/languageids.h"

#include <QStringList>
#include <array>

namespace {

// Each row has one identifier. A language with several scripts in one country has a row per
// script; rows of the same language and country without a script are told apart only by their
// order.
struct LanguageRow
{
    const char *language; // ISO 639
    const char *script;   // ISO 15924, only where the script tells two identifiers apart
    const char *country;  // ISO 3166 or UN M.49
    // LocaleNameForLanguageId returns the language and country of the first row carrying this
    // value and drops the script.
    int id;
};

// The first row of a language is the one taken for a country that has no row of its own.
constexpr std::array languageRows{
    LanguageRow{"af", "", "ZA", 1078},      LanguageRow{"am", "", "ET", 1118},
    LanguageRow{"ar", "", "SA", 1025},      LanguageRow{"ar", "", "IQ", 2049},
    LanguageRow{"ar", "", "EG", 3073},      LanguageRow{"ar", "", "LY", 4097},
    LanguageRow{"ar", "", "DZ", 5121},      LanguageRow{"ar", "", "MA", 6145},
    LanguageRow{"ar", "", "TN", 7169},      LanguageRow{"ar", "", "OM", 8193},
    LanguageRow{"ar", "", "YE", 9217},      LanguageRow{"ar", "", "SY", 10241},
    LanguageRow{"ar", "", "JO", 11265},     LanguageRow{"ar", "", "LB", 12289},
    LanguageRow{"ar", "", "KW", 13313},     LanguageRow{"ar", "", "AE", 14337},
    LanguageRow{"ar", "", "BH", 15361},     LanguageRow{"ar", "", "QA", 16385},
    LanguageRow{"as", "", "IN", 1101},      LanguageRow{"az", "Latn", "AZ", 1068},
    LanguageRow{"az", "Cyrl", "AZ", 2092},  LanguageRow{"be", "", "BY", 1059},
    LanguageRow{"bg", "", "BG", 1026},      LanguageRow{"bn", "", "IN", 1093},
    LanguageRow{"bn", "", "BD", 2117},      LanguageRow{"bs", "Latn", "BA", 5146},
    LanguageRow{"bs", "Cyrl", "BA", 8218},  LanguageRow{"ca", "", "ES", 1027},
    LanguageRow{"cs", "", "CZ", 1029},      LanguageRow{"cy", "", "GB", 1106},
    LanguageRow{"da", "", "DK", 1030},      LanguageRow{"de", "", "DE", 1031},
    LanguageRow{"de", "", "CH", 2055},      LanguageRow{"de", "", "AT", 3079},
    LanguageRow{"de", "", "LU", 4103},      LanguageRow{"de", "", "LI", 5127},
    LanguageRow{"el", "", "GR", 1032},      LanguageRow{"en", "", "US", 1033},
    LanguageRow{"en", "", "GB", 2057},      LanguageRow{"en", "", "AU", 3081},
    LanguageRow{"en", "", "CA", 4105},      LanguageRow{"en", "", "NZ", 5129},
    LanguageRow{"en", "", "IE", 6153},      LanguageRow{"en", "", "ZA", 7177},
    LanguageRow{"en", "", "JM", 8201},      LanguageRow{"en", "", "BZ", 10249},
    LanguageRow{"en", "", "TT", 11273},     LanguageRow{"en", "", "ZW", 12297},
    LanguageRow{"en", "", "PH", 13321},     LanguageRow{"en", "", "IN", 16393},
    LanguageRow{"en", "", "MY", 17417},     LanguageRow{"en", "", "SG", 18441},
    LanguageRow{"es", "", "ES", 3082},      LanguageRow{"es", "", "ES", 1034}, // traditional sort
    LanguageRow{"es", "", "MX", 2058},      LanguageRow{"es", "", "GT", 4106},
    LanguageRow{"es", "", "CR", 5130},      LanguageRow{"es", "", "PA", 6154},
    LanguageRow{"es", "", "DO", 7178},      LanguageRow{"es", "", "VE", 8202},
    LanguageRow{"es", "", "CO", 9226},      LanguageRow{"es", "", "PE", 10250},
    LanguageRow{"es", "", "AR", 11274},     LanguageRow{"es", "", "EC", 12298},
    LanguageRow{"es", "", "CL", 13322},     LanguageRow{"es", "", "UY", 14346},
    LanguageRow{"es", "", "PY", 15370},     LanguageRow{"es", "", "BO", 16394},
    LanguageRow{"es", "", "SV", 17418},     LanguageRow{"es", "", "HN", 18442},
    LanguageRow{"es", "", "NI", 19466},     LanguageRow{"es", "", "PR", 20490},
    LanguageRow{"es", "", "US", 21514},     LanguageRow{"es", "", "419", 22538},
    LanguageRow{"et", "", "EE", 1061},      LanguageRow{"eu", "", "ES", 1069},
    LanguageRow{"fa", "", "IR", 1065},      LanguageRow{"fi", "", "FI", 1035},
    LanguageRow{"fil", "", "PH", 1124},     LanguageRow{"fo", "", "FO", 1080},
    LanguageRow{"fr", "", "FR", 1036},      LanguageRow{"fr", "", "BE", 2060},
    LanguageRow{"fr", "", "CA", 3084},      LanguageRow{"fr", "", "CH", 4108},
    LanguageRow{"fr", "", "LU", 5132},      LanguageRow{"fr", "", "MC", 6156},
    LanguageRow{"fr", "", "RE", 8204},      LanguageRow{"fr", "", "CD", 9228},
    LanguageRow{"fr", "", "SN", 10252},     LanguageRow{"fr", "", "CM", 11276},
    LanguageRow{"fr", "", "CI", 12300},     LanguageRow{"fr", "", "ML", 13324},
    LanguageRow{"fr", "", "MA", 14348},     LanguageRow{"fr", "", "HT", 15372},
    LanguageRow{"ga", "", "IE", 2108},      LanguageRow{"gl", "", "ES", 1110},
    LanguageRow{"gu", "", "IN", 1095},      LanguageRow{"he", "", "IL", 1037},
    LanguageRow{"hi", "", "IN", 1081},      LanguageRow{"hr", "", "HR", 1050},
    LanguageRow{"hr", "", "BA", 4122},      LanguageRow{"hu", "", "HU", 1038},
    LanguageRow{"hy", "", "AM", 1067},      LanguageRow{"id", "", "ID", 1057},
    LanguageRow{"is", "", "IS", 1039},      LanguageRow{"it", "", "IT", 1040},
    LanguageRow{"it", "", "CH", 2064},      LanguageRow{"ja", "", "JP", 1041},
    LanguageRow{"ka", "", "GE", 1079},      LanguageRow{"kk", "", "KZ", 1087},
    LanguageRow{"km", "", "KH", 1107},      LanguageRow{"kn", "", "IN", 1099},
    LanguageRow{"ko", "", "KR", 1042},      LanguageRow{"ky", "", "KG", 1088},
    LanguageRow{"lb", "", "LU", 1134},      LanguageRow{"lo", "", "LA", 1108},
    LanguageRow{"lt", "", "LT", 1063},      LanguageRow{"lv", "", "LV", 1062},
    LanguageRow{"mk", "", "MK", 1071},      LanguageRow{"ml", "", "IN", 1100},
    LanguageRow{"mn", "", "MN", 1104},      LanguageRow{"mr", "", "IN", 1102},
    LanguageRow{"ms", "", "MY", 1086},      LanguageRow{"ms", "", "BN", 2110},
    LanguageRow{"mt", "", "MT", 1082},      LanguageRow{"nb", "", "NO", 1044},
    LanguageRow{"ne", "", "NP", 1121},      LanguageRow{"nl", "", "NL", 1043},
    LanguageRow{"nl", "", "BE", 2067},      LanguageRow{"nn", "", "NO", 2068},
    LanguageRow{"or", "", "IN", 1096},      LanguageRow{"pa", "", "IN", 1094},
    LanguageRow{"pl", "", "PL", 1045},      LanguageRow{"pt", "", "BR", 1046},
    LanguageRow{"pt", "", "PT", 2070},      LanguageRow{"ro", "", "RO", 1048},
    LanguageRow{"ru", "", "RU", 1049},      LanguageRow{"si", "", "LK", 1115},
    LanguageRow{"sk", "", "SK", 1051},      LanguageRow{"sl", "", "SI", 1060},
    LanguageRow{"sq", "", "AL", 1052},      LanguageRow{"sr", "Latn", "RS", 9242},
    LanguageRow{"sr", "Cyrl", "RS", 10266}, LanguageRow{"sr", "Latn", "BA", 6170},
    LanguageRow{"sr", "Cyrl", "BA", 7194},  LanguageRow{"sr", "Latn", "ME", 11290},
    LanguageRow{"sr", "Cyrl", "ME", 12314}, LanguageRow{"sv", "", "SE", 1053},
    LanguageRow{"sv", "", "FI", 2077},      LanguageRow{"sw", "", "KE", 1089},
    LanguageRow{"ta", "", "IN", 1097},      LanguageRow{"te", "", "IN", 1098},
    LanguageRow{"th", "", "TH", 1054},      LanguageRow{"tk", "", "TM", 1090},
    LanguageRow{"tr", "", "TR", 1055},      LanguageRow{"tt", "", "RU", 1092},
    LanguageRow{"uk", "", "UA", 1058},      LanguageRow{"ur", "", "PK", 1056},
    LanguageRow{"uz", "Latn", "UZ", 1091},  LanguageRow{"uz", "Cyrl", "UZ", 2115},
    LanguageRow{"vi", "", "VN", 1066},      LanguageRow{"xh", "", "ZA", 1076},
    LanguageRow{"zh", "", "CN", 2052},      LanguageRow{"zh", "", "TW", 1028},
    LanguageRow{"zh", "", "HK", 3076},      LanguageRow{"zh", "", "SG", 4100},
    LanguageRow{"zh", "", "MO", 5124},      LanguageRow{"zu", "", "ZA", 1077},
};

// Returned for the C locale and for the "C" and "POSIX" tags.
constexpr int EnglishUnitedStates = 1033;

// An exact, case-sensitive comparison: Qt's language codes are lower case and its territory codes
// upper case, as the table is written.
bool same(const char *code, const QString &text)
{
    return text == QLatin1String(code);
}

bool isCLocale(const QLocale &locale)
{
    return locale.language() == QLocale::C;
}

} // namespace

int WindowsLanguageId(const QLocale &locale)
{
    // The C locale is answered without consulting the table.
    if (isCLocale(locale))
        return EnglishUnitedStates;
    const QString language = QLocale::languageToCode(locale.language());
    const QString script = QLocale::scriptToCode(locale.script());
    const QString country = QLocale::territoryToCode(locale.territory());

    // firstOfLanguage is the fallback for a country without a row, and countryMatch is the first
    // scriptless row of the right country. For de-CH, de-DE (1031) becomes firstOfLanguage and
    // de-CH (2055) becomes countryMatch, so 2055 is returned; for de-BE only firstOfLanguage is
    // set, giving 1031.
    const LanguageRow *firstOfLanguage = nullptr;
    const LanguageRow *countryMatch = nullptr;
    for (const LanguageRow &row : languageRows) {
        if (!same(row.language, language))
            continue;
        // A row without a script fits every script, while a scripted row fits only its own, so a
        // Latin-script Serbian locale skips the Cyrillic rows.
        const bool scriptFits = *row.script == '\0' || same(row.script, script);
        if (!scriptFits)
            continue;
        if (!firstOfLanguage)
            firstOfLanguage = &row;
        if (same(row.country, country)) {
            // For sr-Latn-ME the sr-Latn-RS row only becomes firstOfLanguage, and the sr-Latn-ME
            // row returns 11290 at once.
            if (*row.script != '\0')
                return row.id; // the script told it apart: nothing fits better
            // Only the first match is kept, so es-ES meets 3082 before 1034 and returns 3082.
            if (!countryMatch)
                countryMatch = &row;
        }
    }
    if (countryMatch)
        return countryMatch->id;
    // 0 when no row has the language, or when every row of it carries another script.
    return firstOfLanguage ? firstOfLanguage->id : 0;
}

int WindowsLanguageIdForTag(const QString &tag)
{
    // These tags name the C locale outright and, unlike an unreadable tag, stand for English.
    if (tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
        return EnglishUnitedStates;
    // Qt turns a tag it cannot read into the C locale, which must not pass for English here.
    const QLocale locale(tag);
    // AnyLanguage is rejected as well, so a tag that Qt reads without a language gets 0 rather
    // than a guess.
    if (isCLocale(locale) || locale.language() == QLocale::AnyLanguage)
        return 0;
    return WindowsLanguageId(locale);
}

QString LocaleNameForLanguageId(int languageId)
{
    // The first row with the identifier wins and the script is not written, so 9242 and 10266 both
    // give "sr-RS", and 22538 gives "es-419".
    for (const LanguageRow &row : languageRows) {
        if (row.id == languageId)
            return QLatin1String(row.language) + QLatin1Char('-') + QLatin1String(row.country);
    }
    return {};
}

int UserDisplayLanguage()
{
    // The tags come in the system's order of preference. A tag without an identifier, such as one
    // whose language the table lacks, is passed over for the next one.
    const QStringList languages = QLocale::system().uiLanguages();
    for (const QString &tag : languages) {
        if (const int id = WindowsLanguageIdForTag(tag))
            return id;
    }
    // This is also the result for an empty list.
    return 0;
}

QString LocaleNameOf(const QLocale &locale)
{
    // Read through the table, which gives "en-US" for 1033.
    if (isCLocale(locale))
        return LocaleNameForLanguageId(EnglishUnitedStates);
    const QLocale::Territory territory = locale.territory();
    // World counts as naming no country, just like AnyTerritory.
    if (locale.language() == QLocale::AnyLanguage || territory == QLocale::AnyTerritory ||
        territory == QLocale::World)
        return QStringLiteral("xx");
    // Not limited to the table: de_BE, which has no row, still reads as "de-BE".
    return QLocale::languageToCode(locale.language()) + QLatin1Char('-') +
           QLocale::territoryToCode(territory);
}

QString LocaleName2()
{
    return LocaleNameOf(QLocale::system());
}
