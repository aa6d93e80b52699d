/*
 * Checks the mapping between language tags, QLocale values and Windows language identifiers in
 * both directions. It also checks that the process's own locale is taken from the environment the
 * class comment describes.
 */
#include "localisation/languageids.h"

#include <QTest>

// Runs with LANG=fr_CA.UTF-8 and no LANGUAGE, LC_ALL or LC_MESSAGES, as a user in Quebec would.
class LanguageIdsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifierOfTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("id");
        QTest::newRow("German (Germany)") << "de-DE" << 1031;
        // A bare language, or a script that changes nothing, resolves to the language's main
        // country.
        QTest::newRow("language alone takes its main country") << "de" << 1031;
        QTest::newRow("script that tells nothing apart") << "de-Latn-DE" << 1031;
        QTest::newRow("German (Switzerland)") << "de-CH" << 2055;
        QTest::newRow("French (Canada)") << "fr-CA" << 3084;
        QTest::newRow("Chinese (Simplified)") << "zh-Hans-CN" << 2052;
        QTest::newRow("Chinese (Traditional) without a country") << "zh-Hant" << 1028;
        // es-ES gives the modern-sort identifier, while nameOfIdentifier maps the traditional one
        // back to es-ES too, so the two directions are not inverses.
        QTest::newRow("Spanish (Spain), modern sort") << "es-ES" << 3082;
        QTest::newRow("Spanish (Latin America)") << "es-419" << 22538;
        QTest::newRow("Portuguese alone is Brazil's") << "pt" << 1046;
        QTest::newRow("Portuguese (Portugal)") << "pt-PT" << 2070;
        // Serbian gets different identifiers by script: the default script gives 10266, Latin
        // gives 9242.
        QTest::newRow("Serbian in its default script") << "sr-RS" << 10266;
        QTest::newRow("Serbian in Latin") << "sr-Latn-RS" << 9242;
        // An unlisted country falls back to the language's default identifier; the C locale counts
        // as US English, and an unknown language or tag gives 0.
        QTest::newRow("country without a row of its own") << "en-NG" << 1033;
        QTest::newRow("no locale is US English") << "C" << 1033;
        QTest::newRow("language without an identifier") << "eo" << 0;
        QTest::newRow("not a language") << "xx" << 0;
    }

    void identifierOfTag()
    {
        QFETCH(QString, tag);
        QFETCH(int, id);
        QCOMPARE(WindowsLanguageIdForTag(tag), id);
    }

    void nameOfIdentifier_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("German") << 1031 << "de-DE";
        QTest::newRow("Spanish, traditional sort") << 1034 << "es-ES";
        // The script is dropped on the way back: 9242 names sr-RS, not sr-Latn-RS.
        QTest::newRow("Serbian (Latin)") << 9242 << "sr-RS";
        // An identifier with no row gives an empty name.
        QTest::newRow("unknown") << 4242 << "";
    }

    void nameOfIdentifier()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QCOMPARE(LocaleNameForLanguageId(id), name);
    }

    void localeName_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::newRow("language and country") << "de_AT"
                                              << "de-AT";
        QTest::newRow("no locale") << "C"
                                   << "en-US";
        QTest::newRow("no country") << "eo"
                                    << "xx";
    }

    void localeName()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QCOMPARE(LocaleNameOf(QLocale(locale)), name);
    }

    void theSystemLocaleIsTheUsers()
    {
        // Both follow the environment the class runs in; 3084 is the same fr-CA identifier as in
        // the tag table above.
        QCOMPARE(UserDisplayLanguage(), 3084);
        QCOMPARE(LocaleName2(), QStringLiteral("fr-CA"));
    }
};

QTEST_GUILESS_MAIN(LanguageIdsTest)
#include "tst_languageids.moc"
