/*
 * Tests how language files are found, chosen and read. InitLanguage takes a given file name, an
 * executable folder and a display language identifier, and sets the global state that
 * LoadedLanguageFile, CurrentLanguageName, LanguageFileList and LookupTranslation report. Each
 * case gets a fresh executable folder whose Languages subfolder is filled by makeFiles, with an
 * optional LanguageCodes.csv that maps identifiers to file names. The reading cases call
 * ReadLanguageFile directly and check how it splits lines, replaces bad bytes, caps the size and
 * refuses paths it must not open.
 */
#include "localisation/languagefiles.h"
#include "localisation/translation.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Reading this link opens a real file whose every read fails, even for root.
const QString Unreadable = QStringLiteral("/proc/self/mem");

// Kept null rather than empty, so choice() can tell a row with no code table from a row whose
// table is empty.
const QByteArray Absent; // a null array: the file is not made

} // namespace

class LanguageFilesTest : public QObject
{
    Q_OBJECT

private:
    // A fresh executable folder per case; its Languages folder holds what the case names.
    std::unique_ptr<QTemporaryDir> m_exe;

    // Built from m_exe, so it is valid only after init has made the folder.
    QString languages() const { return QDir(m_exe->path()).filePath(QStringLiteral("Languages")); }

    // Each language file translates "OK" into its own name, so a lookup tells which one is loaded.
    // A name ending in '/' is made as a folder; "!" before a name makes it an unreadable file.
    void makeFiles(const QStringList &names)
    {
        QVERIFY(QDir().mkpath(languages()));
        for (const QString &entry : names) {
            // Removes every '!' from the entry, so '!German.lang.txt' is made at German.lang.txt.
            const QString path = QDir(languages()).filePath(QString(entry).remove(QLatin1Char('!')));
            // A failed QVERIFY here returns only from makeFiles; the failure is recorded and the
            // calling case goes on.
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(path));
            else if (entry.startsWith(QLatin1Char('!')))
                QVERIFY(QFile::link(Unreadable, path));
            else
                QVERIFY(WriteFileBytes(path, "{OK}" + QFileInfo(path).fileName().toUtf8() + "\n"));
        }
    }

private Q_SLOTS:
    void init()
    {
        m_exe = std::make_unique<QTemporaryDir>();
        QVERIFY(m_exe->isValid());
    }

    // Runs InitLanguage against a folder that does not exist, with no given name and identifier 0,
    // replacing whatever language the finished case loaded.
    void cleanup() { InitLanguage({}, QDir::tempPath() + QStringLiteral("/no-such-folder"), 0); }

    void choice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("codeTable"); // Absent: no LanguageCodes.csv
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("loaded"); // file name, empty for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("okText"); // what "OK" then reads

        const QStringList german{QStringLiteral("German.lang.txt")};
        const QStringList two{QStringLiteral("German.lang.txt"), QStringLiteral("French.lang.txt")};
        // The plain table line most rows share: identifier 1031, the display language choice()
        // passes, mapped to German.
        const QByteArray german1031 = "1031,German.lang.txt\r\n";
        // clang-format off
        QTest::newRow("code and name with blanks, name in other case")
            << german << QByteArray("  1031 ,  german.lang.txt  \r\n") << "" << "German.lang.txt" << "German" << "German.lang.txt";
        // The identifier must be written as plain decimal: 01031 and 0x0407 both leave nothing
        // chosen, so OK stays OK.
        QTest::newRow("leading zero does not match")
            << german << QByteArray("01031,German.lang.txt\n") << "" << "" << "" << "OK";
        QTest::newRow("hexadecimal does not match")
            << german << QByteArray("0x0407,German.lang.txt\n") << "" << "" << "" << "OK";
        // When two lines carry 1031, the earlier one wins, here French over German.
        QTest::newRow("first of two lines with the code")
            << two << QByteArray("1031,French.lang.txt\n1031,German.lang.txt\n") << "" << "French.lang.txt" << "French" << "French.lang.txt";
        // A lone CR ends a line too; the first line has no comma and is skipped, so the second
        // line picks German.
        QTest::newRow("line without a comma is skipped")
            << two << QByteArray("1031 French.lang.txt\r1031,German.lang.txt\r") << "" << "German.lang.txt" << "German" << "German.lang.txt";
        // Xlang.txt is loaded and translates OK, but it gets an empty language name.
        QTest::newRow("Xlang.txt loads with an empty name")
            << QStringList{"Xlang.txt"} << QByteArray("1031,Xlang.txt") << "" << "Xlang.txt" << "" << "Xlang.txt";
        QTest::newRow("no line for the display language")
            << german << QByteArray("1036,German.lang.txt\n") << "" << "" << "" << "OK";
        QTest::newRow("named file not in the folder")
            << german << QByteArray("1031,Italian.lang.txt\n") << "" << "" << "" << "OK";
        // Without a usable table there is no automatic choice: nothing loads and lookups return
        // the key.
        QTest::newRow("no code table") << german << Absent << "" << "" << "" << "OK";
        QTest::newRow("unreadable code table")
            << QStringList{"German.lang.txt", "!LanguageCodes.csv"} << Absent << "" << "" << "" << "OK";
        // The explicit length keeps the zero bytes that a char-pointer constructor would stop at:
        // 2 mark bytes plus 20 characters of two bytes each make 42.
        QTest::newRow("code table in UTF-16 with its mark")
            << german << QByteArray("\xFF\xFE" "1\0" "0\0" "3\0" "1\0" ",\0" "G\0" "e\0" "r\0" "m\0" "a\0" "n\0"
                                    ".\0" "l\0" "a\0" "n\0" "g\0" ".\0" "t\0" "x\0" "t\0", 42)
            << "" << "German.lang.txt" << "German" << "German.lang.txt";
        // The table is in a single-byte encoding, yet its line still matches the file with the
        // accented name, and that name keeps its accent.
        QTest::newRow("code table in Windows-1252")
            << QStringList{"Français.lang.txt"} << QByteArray("1031,Fran\xE7" "ais.lang.txt\r\n")
            << "" << "Français.lang.txt" << "Français" << "Français.lang.txt";
        // A folder that carries a language file's name is never taken for one.
        QTest::newRow("a folder is no language file")
            << QStringList{"German.lang.txt/"} << german1031 << "" << "" << "" << "OK";
        // The link cannot be read, so the file counts as chosen and named, but LookupTranslation
        // falls back to the key.
        QTest::newRow("unreadable language file: named, but every text English")
            << QStringList{"!German.lang.txt"} << german1031 << "" << "German.lang.txt" << "German" << "OK";
        // A given name that exists takes precedence over the code table and is matched without
        // regard to case; the loaded path uses the name as it is spelled in the folder.
        QTest::newRow("given name wins")
            << two << german1031 << "French.lang.txt" << "French.lang.txt" << "French" << "French.lang.txt";
        QTest::newRow("given name in other case")
            << two << german1031 << "FRENCH.LANG.txt" << "French.lang.txt" << "French" << "French.lang.txt";
        // A given name that no longer exists falls back to the table's choice, as a blank one
        // does.
        QTest::newRow("given name gone: automatic choice")
            << german << german1031 << "Italian.lang.txt" << "German.lang.txt" << "German" << "German.lang.txt";
        // ../Outside.lang.txt does exist one level up, but a given name that leaves Languages is
        // ignored and German is picked from the table.
        QTest::newRow("given name outside the folder is never opened")
            << QStringList{"German.lang.txt", "../Outside.lang.txt"} << german1031 << "../Outside.lang.txt"
            << "German.lang.txt" << "German" << "German.lang.txt";
        QTest::newRow("blank given name: automatic choice")
            << german << german1031 << "   " << "German.lang.txt" << "German" << "German.lang.txt";
        // English.lang.txt is not in the folder, yet unlike other missing names it keeps English
        // instead of falling back to the table's German.
        QTest::newRow("remembered English stays English")
            << german << german1031 << "English.lang.txt" << "" << "" << "OK";
        // clang-format on
    }

    void choice()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, codeTable);
        QFETCH(QString, given);
        QFETCH(QString, loaded);
        QFETCH(QString, name);
        QFETCH(QString, okText);
        makeFiles(files);
        // The table is written after makeFiles, so when a row's table is Absent, a
        // '!LanguageCodes.csv' link made there stays in place.
        if (!codeTable.isNull())
            QVERIFY(
                WriteFileBytes(QDir(languages()).filePath(QStringLiteral("LanguageCodes.csv")), codeTable));

        // 1031 is the display language every row is judged against.
        InitLanguage(given, m_exe->path(), 1031);

        // A null path is expected when nothing loads; otherwise the full path inside Languages.
        QCOMPARE(LoadedLanguageFile(), loaded.isEmpty() ? QString() : QDir(languages()).filePath(loaded));
        QCOMPARE(CurrentLanguageName(), name);
        QCOMPARE(LookupTranslation(QStringLiteral("OK")), okText);
        QCOMPARE(LanguagesFolder(), languages());
    }

    void withoutFolderNothingIsListedOrLoaded()
    {
        makeFiles({QStringLiteral("German.lang.txt")});
        QVERIFY(WriteFileBytes(QDir(languages()).filePath(QStringLiteral("LanguageCodes.csv")),
                               "1031,German.lang.txt"));
        InitLanguage({}, m_exe->path(), 1031);
        QCOMPARE(CurrentLanguageName(), QStringLiteral("German"));

        // A second start elsewhere forgets the first one's language.
        QTemporaryDir bare;
        InitLanguage({}, bare.path(), 1031);
        // bare has no Languages folder, so the list, loaded file and name come back empty and the
        // lookup returns the key.
        QCOMPARE(LanguageFileList(), QStringList());
        QCOMPARE(LoadedLanguageFile(), QString());
        QCOMPARE(CurrentLanguageName(), QString());
        QCOMPARE(LookupTranslation(QStringLiteral("OK")), QStringLiteral("OK"));
    }

    void listHoldsFilesEndingInLangTxt()
    {
        // Mixes names ending in lang.txt, in any case, with near misses: readme.txt, a .bak copy
        // and a folder named like a language file.
        makeFiles({QStringLiteral("German.lang.txt"), QStringLiteral("Xlang.txt"),
                   QStringLiteral("NOTES.LANG.TXT"), QStringLiteral("readme.txt"),
                   QStringLiteral("German.lang.txt.bak"), QStringLiteral("Folder.lang.txt/"),
                   QStringLiteral("a.lang.txt.lang.txt")});
        InitLanguage({}, m_exe->path(), 1031);
        // The expected order ignores case: a, German, NOTES, Xlang; a case-sensitive sort would
        // put the capitals before a.
        QCOMPARE(LanguageFileList(),
                 (QStringList{QStringLiteral("a.lang.txt.lang.txt"), QStringLiteral("German.lang.txt"),
                              QStringLiteral("NOTES.LANG.TXT"), QStringLiteral("Xlang.txt")}));
        // a.lang.txt.lang.txt is named a, not a.lang.txt, while Xlang.txt is listed but gets an
        // empty name.
        QCOMPARE(LanguageNameOf(QStringLiteral("a.lang.txt.lang.txt")), QStringLiteral("a"));
        QCOMPARE(LanguageNameOf(QStringLiteral("NOTES.LANG.TXT")), QStringLiteral("NOTES"));
        QCOMPARE(LanguageNameOf(QStringLiteral("Xlang.txt")), QString());
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QStringList two{QStringLiteral("{OK}Tamam"), QStringLiteral("{No}Hayır")};
        // A leading mark is dropped and CR LF ends a line; the final break adds no empty line.
        QTest::newRow("mark and CR LF") << QByteArray("\xEF\xBB\xBF{OK}Tamam\r\n{No}Hay\xC4\xB1r\r\n") << two;
        QTest::newRow("CR alone, no final break") << QByteArray("{OK}Tamam\r{No}Hay\xC4\xB1r") << two;
        // LF and then CR LF leave one empty line between the two entries; the trailing CR adds
        // none.
        QTest::newRow("mixed breaks keep empty lines")
            << QByteArray("{OK}Tamam\n\r\n{No}Hay\xC4\xB1r\r")
            << QStringList{QStringLiteral("{OK}Tamam"), QString(), QStringLiteral("{No}Hayır")};
        // The bad byte becomes U+FFFD in place and neither merges nor splits lines.
        QTest::newRow("invalid UTF-8 stays in its own line")
            << QByteArray("{OK}Ta\xFFmam\n{No}Hay\xC4\xB1r\n")
            << QStringList{QStringLiteral("{OK}Ta\uFFFDmam"), QStringLiteral("{No}Hayır")};
        // The last byte starts a sequence that the file ends before completing, and it becomes a
        // single U+FFFD.
        QTest::newRow("sequence cut off at the end")
            << QByteArray("{OK}Tamam\n{Save}Kaydet\xE2")
            << QStringList{QStringLiteral("{OK}Tamam"), QStringLiteral("{Save}Kaydet\uFFFD")};
        // An empty file still reads, as an empty list rather than no value.
        QTest::newRow("empty file") << QByteArray("") << QStringList();
    }

    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const QString path = QDir(m_exe->path()).filePath(QStringLiteral("Turkish.lang.txt"));
        // The file sits in the executable folder, not in Languages: ReadLanguageFile takes any
        // path.
        QVERIFY(WriteFileBytes(path, bytes));
        const std::optional<QStringList> read = ReadLanguageFile(path);
        QVERIFY(read);
        QCOMPARE(*read, lines);
    }

    void filesThatCannotBeReadGiveNothing()
    {
        const QDir dir(m_exe->path());
        // Each entry must give no value: a link to an unreadable file, a folder, a FIFO and a name
        // that does not exist.
        QVERIFY(QFile::link(Unreadable, dir.filePath(QStringLiteral("link"))));
        QVERIFY(dir.mkdir(QStringLiteral("folder")));
        // A FIFO would block an open() until someone writes to it: it must not be opened at all.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        for (const char *name : {"link", "folder", "fifo", "missing"})
            QVERIFY2(!ReadLanguageFile(dir.filePath(QLatin1String(name))), name);
    }

    void hugeFileLoadsItsWholeLinesWithinTheLimit()
    {
        // Only makes the empty Languages folder.
        makeFiles({});
        QByteArray bytes = "{OK}Tamam\n";
        // The x line alone is MaxLanguageFileBytes long, so the limit falls inside it.
        bytes += QByteArray(MaxLanguageFileBytes, 'x') + "\n{No}Hay\xC4\xB1r\n";
        const QString path = QDir(languages()).filePath(QStringLiteral("Turkish.lang.txt"));
        QVERIFY(WriteFileBytes(path, bytes));
        const std::optional<QStringList> read = ReadLanguageFile(path);
        QVERIFY(read);
        // Only the whole line before the limit survives; the line the limit cuts and the Turkish
        // No line after it are dropped.
        QCOMPARE(*read, QStringList{QStringLiteral("{OK}Tamam")});

        // The file is given by name with identifier 0, so the choice does not depend on any code
        // table.
        InitLanguage(QStringLiteral("Turkish.lang.txt"), m_exe->path(), 0);
        QCOMPARE(LookupTranslation(QStringLiteral("OK")), QStringLiteral("Tamam"));
        // No is missing from the capped file, so its lookup returns the key.
        QCOMPARE(LookupTranslation(QStringLiteral("No")), QStringLiteral("No"));
    }
};

QTEST_GUILESS_MAIN(LanguageFilesTest)
#include "tst_languagefiles.moc"
