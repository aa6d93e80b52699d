/*
 * Checks translation lookup against tables of "{English}translation" lines. SetLoadedLanguage
 * installs a file name and its lines as shared state that LookupTranslation reads.
 * LookupTranslationIn searches a list passed to it and leaves that state alone. The cleanup slot
 * resets the loaded language after each test so no table leaks into the next one. The data rows
 * fix the line format: the key must open the line and match exactly, the translation runs from the
 * first closing brace to the line end with its blanks, the first matching line wins, and a miss
 * returns the English text.
 */
#include "localisation/translation.h"

#include <QTest>

class TranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and after each data row, clearing both file name and lines so
    // every test starts with no language loaded.
    void cleanup() { SetLoadedLanguage({}, {}); }

    void withoutLanguageEveryTextIsItself()
    {
        // Even lines present in the table are ignored while no file is loaded.
        SetLoadedLanguage({}, {QStringLiteral("{OK}Tamam")});
        QCOMPARE(LookupTranslation(QStringLiteral("OK")), QStringLiteral("OK"));
        // A null string passes through unchanged as well.
        QCOMPARE(LookupTranslation(QString()), QString());
    }

    void lookup_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("expected");

        // Most rows share one table: a comment line starting with ';', two lines for the same key
        // and a line whose translation holds a second brace, so one table covers both which line
        // and which brace decide.
        const QStringList turkish{QStringLiteral("; comment line"),
                                  QStringLiteral("{OK}Tamam"),
                                  QStringLiteral("{Cancel} İptal "),
                                  QStringLiteral("{Yes}Evet"),
                                  QStringLiteral("{Yes}Belki"),
                                  QStringLiteral("{Empty}"),
                                  QStringLiteral("{User Interface Language:}Arayüz Dili:"),
                                  QStringLiteral("{Braces}a}b")};
        QTest::newRow("translated") << turkish << QStringLiteral("OK") << QStringLiteral("Tamam");
        QTest::newRow("case matters") << turkish << QStringLiteral("Ok") << QStringLiteral("Ok");
        QTest::newRow("blanks belong to the translation")
            << turkish << QStringLiteral("Cancel") << QStringLiteral(" İptal ");
        QTest::newRow("first of two lines wins")
            << turkish << QStringLiteral("Yes") << QStringLiteral("Evet");
        // Through LookupTranslation an entry with nothing after the brace keeps the English,
        // whereas LookupTranslationIn returns an empty string for the same kind of line, as
        // lookupIn_data shows.
        QTest::newRow("empty translation keeps English")
            << turkish << QStringLiteral("Empty") << QStringLiteral("Empty");
        QTest::newRow("punctuation is part of the key")
            << turkish << QStringLiteral("User Interface Language:") << QStringLiteral("Arayüz Dili:");
        QTest::newRow("key without punctuation misses")
            << turkish << QStringLiteral("User Interface Language")
            << QStringLiteral("User Interface Language");
        // Only the first '}' closes the key, so the later brace stays in the text and the result
        // is 'a}b'.
        QTest::newRow("translation starts after the first closing brace")
            << turkish << QStringLiteral("Braces") << QStringLiteral("a}b");
        QTest::newRow("missing entry") << turkish << QStringLiteral("Close") << QStringLiteral("Close");
        // A single blank before the opening brace is enough to make the line miss.
        QTest::newRow("line must start with the key")
            << QStringList{QStringLiteral(" {OK}Tamam")} << QStringLiteral("OK") << QStringLiteral("OK");
        QTest::newRow("one leading blank kept")
            << QStringList{QStringLiteral("{OK} Tamam")} << QStringLiteral("OK") << QStringLiteral(" Tamam");
        QTest::newRow("empty table") << QStringList{} << QStringLiteral("OK") << QStringLiteral("OK");
    }

    void lookup()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, english);
        QFETCH(QString, expected);
        // The table only takes effect together with a file name; cleanup and
        // withoutLanguageEveryTextIsItself use an empty name, which disables it.
        SetLoadedLanguage(QStringLiteral("Turkish.lang.txt"), lines);
        QCOMPARE(LookupTranslation(english), expected);
    }

    void lookupIn_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("expected");
        // Unlike LookupTranslation, the direct lookup returns an empty translation as it stands,
        // giving a null string.
        QTest::newRow("empty entry gives empty text")
            << QStringList{QStringLiteral("{OK}")} << QStringLiteral("OK") << QString();
        QTest::newRow("empty list gives English")
            << QStringList{} << QStringLiteral("OK") << QStringLiteral("OK");
        // Keys may contain a colon; this key is looked up like any other, and a file without such
        // a line returns the key itself.
        QTest::newRow("translator line")
            << QStringList{QStringLiteral("{INFO:Translated By}Ayşe, Mehmet")}
            << QStringLiteral("INFO:Translated By") << QStringLiteral("Ayşe, Mehmet");
        QTest::newRow("file without translator line")
            << QStringList{QStringLiteral("{OK}Tamam")} << QStringLiteral("INFO:Translated By")
            << QStringLiteral("INFO:Translated By");
        QTest::newRow("first of two lines wins")
            << QStringList{QStringLiteral("{OK}Bir"), QStringLiteral("{OK}İki")} << QStringLiteral("OK")
            << QStringLiteral("Bir");
    }

    void lookupIn()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, english);
        QFETCH(QString, expected);
        QCOMPARE(LookupTranslationIn(english, lines), expected);
    }

    // The explicit list alone decides the answer even while another language is loaded, and the
    // loaded file name stays the one set before.
    void lookupInIgnoresTheLoadedLanguage()
    {
        SetLoadedLanguage(QStringLiteral("German.lang.txt"), {QStringLiteral("{OK}Gut")});
        QCOMPARE(LookupTranslationIn(QStringLiteral("OK"), {QStringLiteral("{OK}Tamam")}),
                 QStringLiteral("Tamam"));
        QCOMPARE(LoadedLanguageFile(), QStringLiteral("German.lang.txt"));
    }
};

QTEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
