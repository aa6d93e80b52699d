/*
 * Checks the four language lists from languagelists. For each list, the size and the entry at the
 * default index are fixed, and no entry may repeat. For AzureLocaleNames, every entry must have
 * the code-name-region shape, the codes must come in one exact order, and a set of sample entries
 * must be present. The OpenAI and Deepgram lists must end every entry with a bracketed code. Tests
 * are declared first and defined out of class, each data function feeding its same-named test.
 */
#include "app/languagelists.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestLanguageLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizesAndDefaults_data();
    void sizesAndDefaults();
    void azureExampleItems_data();
    void azureExampleItems();
    void azureCodesInOrder();
    void noDuplicates_data();
    void noDuplicates();
    void bracketCodeAtEnd_data();
    void bracketCodeAtEnd();
};

void TestLanguageLists::sizesAndDefaults_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<QString>("defaultItem");

    // The counts 69, 140, 101 and 30 pin each list's length, so adding or removing an entry breaks
    // this test until the number and the default index constant are updated.
    QTest::newRow("ibm") << IbmModelNames() << 69 << IbmDefaultIndex << QStringLiteral("en-US_Multimedia");
    QTest::newRow("azure") << AzureLocaleNames() << 140 << AzureDefaultIndex
                           << QStringLiteral("en-US English (United States)");
    QTest::newRow("openai") << OpenAILanguageNames() << 101 << OpenAIDefaultIndex
                            << QStringLiteral("English [en]");
    QTest::newRow("deepgram") << DeepgramLanguageNames() << 30 << DeepgramDefaultIndex
                              << QStringLiteral("English (United States) [en-US]");
}

void TestLanguageLists::sizesAndDefaults()
{
    QFETCH(QStringList, items);
    QFETCH(int, count);
    QFETCH(int, defaultIndex);
    QFETCH(QString, defaultItem);

    QCOMPARE(items.size(), count);
    // The range check comes before at(), so a bad index fails the test instead of indexing out of
    // bounds.
    QVERIFY(defaultIndex >= 0 && defaultIndex < items.size());
    QCOMPARE(items.at(defaultIndex), defaultItem);
}

void TestLanguageLists::azureExampleItems_data()
{
    QTest::addColumn<QString>("item");
    const QStringList examples = {
        QStringLiteral("af-ZA Afrikaans (South Africa)"),
        QStringLiteral("az-AZ Azerbaijani (Latin, Azerbaijan)"),
        QStringLiteral("en-US English (United States)"),
        QStringLiteral("nb-NO Norwegian Bokmål (Norway)"),
        QStringLiteral("sr-RS Serbian (Cyrillic, Serbia)"),
        QStringLiteral("wuu-CN Chinese (Wu, Simplified)"),
        QStringLiteral("yue-CN Chinese (Cantonese, Simplified)"),
        QStringLiteral("zh-CN Chinese (Mandarin, Simplified)"),
        QStringLiteral("zh-CN-sichuan Chinese (Southwestern Mandarin, Simplified)"),
        QStringLiteral("zh-TW Chinese (Taiwanese Mandarin, Traditional)"),
        QStringLiteral("zu-ZA Zulu (South Africa)"),
    };
    // Each row is named by the text before the first blank, e.g. "zh-CN-sichuan", so a failure
    // names the code.
    for (const QString &example : examples)
        QTest::newRow(qPrintable(example.section(QLatin1Char(' '), 0, 0))) << example;
}

void TestLanguageLists::azureExampleItems()
{
    QFETCH(QString, item);
    QVERIFY2(AzureLocaleNames().contains(item), qPrintable(item));
}

void TestLanguageLists::azureCodesInOrder()
{
    const QString expected = QStringLiteral(
        "af-ZA am-ET ar-AE ar-BH ar-DZ ar-EG ar-IL ar-IQ ar-JO ar-KW ar-LB ar-LY ar-MA ar-OM ar-PS ar-QA "
        "ar-SA ar-SY ar-TN ar-YE az-AZ bg-BG bn-IN bs-BA ca-ES cs-CZ cy-GB da-DK de-AT de-CH de-DE el-GR "
        "en-AU en-CA en-GB en-GH en-HK en-IE en-IN en-KE en-NG en-NZ en-PH en-SG en-TZ en-US en-ZA es-AR "
        "es-BO es-CL es-CO es-CR es-CU es-DO es-EC es-ES es-GQ es-GT es-HN es-MX es-NI es-PA es-PE es-PR "
        "es-PY es-SV es-US es-UY es-VE et-EE eu-ES fa-IR fi-FI fil-PH fr-BE fr-CA fr-CH fr-FR ga-IE gl-ES "
        "gu-IN he-IL hi-IN hr-HR hu-HU hy-AM id-ID is-IS it-CH it-IT ja-JP jv-ID ka-GE kk-KZ km-KH kn-IN "
        "ko-KR lo-LA lt-LT lv-LV mk-MK ml-IN mn-MN mr-IN ms-MY mt-MT my-MM nb-NO ne-NP nl-BE nl-NL pl-PL "
        "ps-AF pt-BR pt-PT ro-RO ru-RU si-LK sk-SK sl-SI so-SO sq-AL sr-RS sv-SE sw-KE sw-TZ ta-IN te-IN "
        "th-TH tr-TR uk-UA uz-UZ vi-VN wuu-CN yue-CN zh-CN zh-CN-sichuan zh-HK zh-TW zu-ZA");

    // Code, blank, English name, then the region in parentheses.
    const QRegularExpression shape(QStringLiteral("^\\S+ [^()]+ \\([^()]+\\)$"));
    QStringList codes;
    for (const QString &item : AzureLocaleNames()) {
        QVERIFY2(shape.match(item).hasMatch(), qPrintable(item));
        // The shape match above guarantees a blank, and QVERIFY2 returns on failure, so blank is
        // never -1 here; for "af-ZA Afrikaans (South Africa)" left(blank) gives "af-ZA".
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        codes << item.left(blank);
    }
    // The comparison is ordered, so a reordered, missing or extra code fails.
    QCOMPARE(codes, expected.split(QLatin1Char(' ')));
}

void TestLanguageLists::noDuplicates_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::newRow("ibm") << IbmModelNames();
    QTest::newRow("azure") << AzureLocaleNames();
    QTest::newRow("openai") << OpenAILanguageNames();
    QTest::newRow("deepgram") << DeepgramLanguageNames();
}

void TestLanguageLists::noDuplicates()
{
    QFETCH(QStringList, items);
    // Each item is checked against the ones seen before it, so the first repeat is reported by its
    // text.
    QSet<QString> seen;
    for (const QString &item : items) {
        QVERIFY2(!seen.contains(item), qPrintable(item));
        seen.insert(item);
    }
}

void TestLanguageLists::bracketCodeAtEnd_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::newRow("openai") << OpenAILanguageNames();
    QTest::newRow("deepgram") << DeepgramLanguageNames();
}

void TestLanguageLists::bracketCodeAtEnd()
{
    QFETCH(QStringList, items);
    // An entry must start with a non-blank, then end in a blank and a bracketed code of letters,
    // digits and hyphens; "English [en]" and "English (United States) [en-US]" both match.
    const QRegularExpression codeAtEnd(QStringLiteral("^\\S.* \\[[A-Za-z0-9-]+\\]$"));
    for (const QString &item : items)
        QVERIFY2(codeAtEnd.match(item).hasMatch(), qPrintable(item));
}

QTEST_GUILESS_MAIN(TestLanguageLists)
#include "tst_languagelists.moc"
