/*
 * Checks the language files that ship in the source tree against the sources themselves. The
 * sources under src are scanned for literal texts passed to LookupTranslation or
 * LookupTranslationIn. Each shipped .lang.txt file must be valid UTF-8 and translate exactly that
 * set plus the two hand-kept lists, with no duplicate or empty entries. The code table must map
 * each identifier, written plainly and only once, to a shipped file whose language matches the
 * identifier's locale.
 */
#include "localisation/languagefiles.h"
#include "localisation/languageids.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

namespace {

// Texts that the windows still to be built (update notice, feedback form, about box) will look
// up. Their translations ship already; each leaves this list when its window looks it up.
const QStringList TextsOfWindowsToCome{};

// Titles that reach the lookup through a variable (the IBM tab's ending), not as a literal.
const QStringList TextsLookedUpThroughAVariable{"INFORMATION"};

QString languagesFolder()
{
    // VOXTREL_SOURCE_DIR is pasted as a string literal, so the test reads the source tree, not an
    // installed copy.
    return QStringLiteral(VOXTREL_SOURCE_DIR "/languages");
}

QString allSources()
{
    QString code;
    // Every .cpp and .h file below src, at any depth, joined into one string.
    QDirIterator sources(QStringLiteral(VOXTREL_SOURCE_DIR "/src"),
                         {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext())
        code += QString::fromUtf8(ReadFileBytes(sources.next()));
    return code;
}

// Every text the sources pass to the lookup as a literal.
QSet<QString> textsLookedUpInSources()
{
    // Matches only a QStringLiteral argument, with blanks allowed inside the parentheses; the
    // capture accepts backslash escapes, so an escaped quote does not end the literal.
    static const QRegularExpression call(
        QStringLiteral(R"re(LookupTranslation(?:In)?\(\s*QStringLiteral\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    QSet<QString> texts;
    for (const QRegularExpressionMatch &match : call.globalMatch(allSources()))
        texts.insert(match.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\"")));
    return texts;
}

QStringList shippedLanguageFiles()
{
    // Sorted by name, so the data rows come out in a fixed order.
    return QDir(languagesFolder()).entryList({QStringLiteral("*.lang.txt")}, QDir::Files, QDir::Name);
}

} // namespace

class ShippedLanguagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fourLanguagesShip()
    {
        for (const char *name : {"German", "French", "Spanish", "Turkish"})
            QVERIFY2(shippedLanguageFiles().contains(QLatin1String(name) + LanguageFileSuffix), name);
    }

    void textsOfWindowsToComeAreNotLookedUpYet()
    {
        const QSet<QString> lookedUp = textsLookedUpInSources();
        // Guards against a broken scan: with no match at all, every check against the list would
        // pass without testing anything.
        QVERIFY2(lookedUp.contains(QStringLiteral("WARNING")), "the scan finds no lookup at all");
        for (const QString &text : TextsOfWindowsToCome)
            QVERIFY2(!lookedUp.contains(text),
                     qPrintable(text + QStringLiteral(" is looked up now: take it off the list")));
    }

    void textsLookedUpThroughAVariableAreStillInTheSources()
    {
        const QString code = allSources();
        for (const QString &text : TextsLookedUpThroughAVariable)
            QVERIFY2(code.contains(QStringLiteral("QStringLiteral(\"%1\")").arg(text)), qPrintable(text));
    }

    void eachFileTranslatesExactlyWhatIsLookedUp_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file : shippedLanguageFiles())
            QTest::newRow(qPrintable(file)) << file;
    }

    void eachFileTranslatesExactlyWhatIsLookedUp()
    {
        QFETCH(QString, file);
        const QString path = QDir(languagesFolder()).filePath(file);
        // Stateless, so an incomplete sequence at the end counts as an error instead of being held
        // for a later call.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = strict.decode(ReadFileBytes(path));
        QVERIFY2(!strict.hasError(), "not UTF-8");
        // The decoded text is not needed, only the error flag.
        Q_UNUSED(text);

        const std::optional<QStringList> lines = ReadLanguageFile(path);
        QVERIFY(lines);
        QSet<QString> keys;
        for (const QString &line : *lines) {
            // Lines that do not start with '{' are not entries and are ignored.
            if (!line.startsWith(QLatin1Char('{')))
                continue;
            const qsizetype close = line.indexOf(QLatin1Char('}'));
            // Fails on a '{' line with no closing brace, where indexOf gives -1.
            QVERIFY2(close > 0, qPrintable(line));
            const QString key = line.mid(1, close - 1);
            QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("twice: ") + key));
            // The translation after the brace must hold more than blanks.
            QVERIFY2(!line.mid(close + 1).trimmed().isEmpty(), qPrintable(QStringLiteral("empty: ") + key));
            keys.insert(key);
        }

        const QSet<QString> wanted =
            textsLookedUpInSources() +
            QSet<QString>(TextsOfWindowsToCome.begin(), TextsOfWindowsToCome.end()) +
            QSet<QString>(TextsLookedUpThroughAVariable.begin(), TextsLookedUpThroughAVariable.end());
        // Both differences are sorted so that failure messages list texts in a stable order.
        QStringList missing = QSet<QString>(wanted).subtract(keys).values();
        QStringList unused = QSet<QString>(keys).subtract(wanted).values();
        missing.sort();
        unused.sort();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + missing.join(QStringLiteral(" | "))));
        QVERIFY2(unused.isEmpty(),
                 qPrintable(QStringLiteral("never looked up: ") + unused.join(QStringLiteral(" | "))));
    }

    void codeTableNamesEachShippedLanguage()
    {
        const std::optional<QStringList> table =
            ReadCodeTable(QDir(languagesFolder()).filePath(LanguageCodeTableName));
        QVERIFY(table);
        QHash<QString, QSet<QString>> languagesOfFile;
        QSet<int> codes;
        for (const QString &line : *table) {
            const QStringList parts = line.split(QLatin1Char(','));
            QCOMPARE(parts.size(), 2);
            bool isNumber = false;
            const int code = parts[0].toInt(&isNumber);
            // The round trip through QString::number rejects anything but plain decimal: 01031
            // parses as 1031 but prints back as 1031, which differs from the field.
            QVERIFY2(isNumber && QString::number(code) == parts[0], qPrintable(line));
            QVERIFY2(!codes.contains(code), qPrintable(line));
            codes.insert(code);
            const QString locale = LocaleNameForLanguageId(code);
            // LocaleNameForLanguageId gives an empty name for identifiers it does not know.
            QVERIFY2(!locale.isEmpty(), qPrintable(QStringLiteral("no such identifier: ") + line));
            QVERIFY2(shippedLanguageFiles().contains(parts[1]),
                     qPrintable(QStringLiteral("no such file: ") + line));
            // Keeps only the language part, e.g. de from de-DE, gathering every language that any
            // line assigns to the file.
            languagesOfFile[parts[1]].insert(locale.section(QLatin1Char('-'), 0, 0));
        }
        // Every code of a file is its language, in one country or another.
        const QHash<QString, QString> languageOf{{"German.lang.txt", "de"},
                                                 {"French.lang.txt", "fr"},
                                                 {"Spanish.lang.txt", "es"},
                                                 {"Turkish.lang.txt", "tr"}};
        for (const QString &file : shippedLanguageFiles())
            QCOMPARE(languagesOfFile.value(file), QSet<QString>{languageOf.value(file)});
    }
};

QTEST_GUILESS_MAIN(ShippedLanguagesTest)
#include "tst_shippedlanguages.moc"
