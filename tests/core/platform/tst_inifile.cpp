/*
 * Tests IniFile through Qt Test: data-driven rows are fetched with QFETCH, written as raw bytes
 * into a QTemporaryDir, and the test compares what IniFile returns, or leaves on disk, byte for
 * byte. The anonymous-namespace helpers build UTF-16 fixtures with a byte order mark, a long
 * value, and the message of a failed write. Further tests check that the encoding is kept across
 * rewrites, that changes made on disk are seen, and the file mode. Failure tests (read-only
 * folder, full disk, missing folder, unreadable file, invalid names) expect the old file untouched
 * and no leftover files. They skip when the machine cannot set up the needed folder, disk or user.
 */
#include "platform/inifile.h"
#include "support/foldermount.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Section used by most rows; every writeString row writes into it, so the expected bytes contain
// this exact spelling.
const QString settings = QStringLiteral("Settings");

// Emits the FF FE mark, then each UTF-16 code unit low byte first; e.g. "A" (0x0041) gives FF FE
// 41 00.
QByteArray utf16LE(const QString &text)
{
    // Built from a C string, which stops at a zero byte; both mark bytes are non-zero, so both are
    // kept.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Same as utf16LE but high byte first after an FE FF mark; "A" gives FE FF 00 41.
QByteArray utf16BE(const QString &text)
{
    QByteArray bytes("\xFE\xFF");
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

// Appends one digit per step (0123456789 repeating), so the loop stops at exactly 3,000 characters
// and every call returns the same string.
QString longValue()
{
    QString value;
    for (int i = 0; value.size() < 3000; ++i)
        value += QString::number(i % 10);
    return value;
}

// Returns the IniWriteError text, or an empty string when the write succeeds; any other exception
// escapes and fails the test.
QString writeErrorMessage(IniFile &ini, const QString &key, const QString &value)
{
    try {
        ini.writeString(settings, key, value);
    } catch (const IniWriteError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readString_data();
    void readString();
    void keysAndSectionsListedOnceInFileOrder();
    void writeString_data();
    void writeString();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void seesChangesMadeOnDisk();
    void newFileIsForOwnerOnly();
    void readOnlyFolderRefusesWrite_data();
    void readOnlyFolderRefusesWrite();
    void fullDiskKeepsOldFile();
    void missingFolderIsNotCreated();
    void unreadableFileIsNeverReplaced();
    void unwritableNamesAreRefused_data();
    void unwritableNamesAreRefused();
};

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file"); // a null array: no file at all
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Sentinel default: readString infers from it whether hasKey must be true, so no row may
    // expect this text as a real value.
    const QString dflt = QStringLiteral("<default>");
    const QString s = settings;
    const QString k = QStringLiteral("KeyIBM");
    const QByteArray plain("[Settings]\r\nKeyIBM=abc\r\n");

    QTest::newRow("missing file") << QByteArray() << s << k << dflt;
    QTest::newRow("empty file") << QByteArray("") << s << k << dflt;
    QTest::newRow("found") << plain << s << k << QStringLiteral("abc");
    QTest::newRow("missing section") << plain << QStringLiteral("Other") << k << dflt;
    QTest::newRow("missing key") << plain << s << QStringLiteral("KeyAzure") << dflt;
    // Section and key names match regardless of case; the stored spelling need not match the
    // spelling asked for.
    QTest::newRow("names without regard to case")
        << QByteArray("[SETTINGS]\nkeyibm=abc\n") << QStringLiteral("settings") << QStringLiteral("KEYIBM")
        << QStringLiteral("abc");
    // Case matching covers non-ASCII letters too: [ÉTÉ] is found as été and ΣΟΦΙΑ as σοφια.
    QTest::newRow("unicode case folding")
        << QStringLiteral("[ÉTÉ]\nCLÉ=x\nΣΟΦΙΑ=y\n").toUtf8() << QStringLiteral("été")
        << QStringLiteral("σοφια") << QStringLiteral("y");
    // A present but empty value returns an empty string, not the default, and hasKey is then true.
    QTest::newRow("empty value is not the default")
        << QByteArray("[Settings]\nURL=\n") << s << QStringLiteral("URL") << QString();
    QTest::newRow("value case kept, no list matching here")
        << QByteArray("[Settings]\nFromIBM=en-us_multimedia\n") << s << QStringLiteral("FromIBM")
        << QStringLiteral("en-us_multimedia");
    QTest::newRow("blanks around name and value")
        << QByteArray("  [ Settings ]  \n\t KeyIBM \t=  a b \t\n") << s << k << QStringLiteral("a b");
    // Blanks are trimmed first, then only the outermost quote pair goes: ` "" a "" ` trims to `""
    // a ""`, and removing one pair leaves `" a "`.
    QTest::newRow("one pair of double quotes removed")
        << QByteArray("[Settings]\nKeyIBM= \"\" a \"\" \n") << s << k << QStringLiteral("\" a \"");
    QTest::newRow("single quotes removed")
        << QByteArray("[Settings]\nKeyIBM='a'\n") << s << k << QStringLiteral("a");
    QTest::newRow("unbalanced quote kept")
        << QByteArray("[Settings]\nKeyIBM=\"a\n") << s << k << QStringLiteral("\"a");
    QTest::newRow("split at the first '='")
        << QByteArray("[Settings]\nKeyIBM = a=b\n") << s << k << QStringLiteral("a=b");
    // Only the first match counts: a later key in the same section, or in a repeated section, is
    // ignored once one is found.
    QTest::newRow("first duplicate wins")
        << QByteArray("[Settings]\nKeyIBM=1\nkeyibm=2\n") << s << k << QStringLiteral("1");
    QTest::newRow("duplicate section searched on")
        << QByteArray("[Settings]\nA=1\n[Other]\nKeyIBM=no\n[settings]\nKeyIBM=yes\n") << s << k
        << QStringLiteral("yes");
    QTest::newRow("comment is not a key")
        << QByteArray("[Settings]\n;KeyIBM=no\n") << s << QStringLiteral(";KeyIBM") << dflt;
    QTest::newRow("key before any section is in none")
        << QByteArray("KeyIBM=no\n[Settings]\n") << s << k << dflt;
    QTest::newRow("last line without line ending")
        << QByteArray("[Settings]\r\nKeyIBM=abc") << s << k << QStringLiteral("abc");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Settings]\nKeyIBM=\xC3\xA9\n") << s << k
                                    << QStringLiteral("é");
    QTest::newRow("UTF-16LE") << utf16LE(QStringLiteral("[Settings]\r\nKeyIBM=日本語\r\n")) << s << k
                              << QStringLiteral("日本語");
    QTest::newRow("UTF-16BE") << utf16BE(QStringLiteral("[Settings]\r\nKeyIBM=مرحبا\r\n")) << s << k
                              << QStringLiteral("مرحبا");
    // Bytes that are not valid UTF-8 make the whole file read as Windows-1252: E9 is é and 80 is
    // €.
    QTest::newRow("Windows-1252") << QByteArray("[Settings]\r\nKeyIBM=caf\xE9 \x80\r\n") << s << k
                                  << QStringLiteral("café €");
    // A lead byte at the very end is no cut-off UTF-8 character: the file is Windows-1252.
    QTest::newRow("Windows-1252 ending in a UTF-8 lead byte")
        << QByteArray("[Settings]\r\nKeyIBM=caf\xE9") << s << k << QStringLiteral("café");
    // The full 3,000-character value must come back whole.
    QTest::newRow("3,000 characters, not cut")
        << (QStringLiteral("[Settings]\nKeyIBM=") + longValue() + QStringLiteral("\n")).toUtf8() << s << k
        << longValue();
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // A null array means no file is created, unlike an empty array, which writes a zero-length
    // file.
    if (!file.isNull())
        QVERIFY(WriteFileBytes(path, file));

    const IniFile ini(path);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // hasKey must agree with readString: true exactly when something other than the default came
    // back.
    QCOMPARE(ini.hasKey(section, key), expected != QStringLiteral("<default>"));
}

// keys merges repeated sections of any case, drops comment lines and keeps the first spelling of a
// repeated key; sections keeps each section once, in its first spelling.
void TestIniFile::keysAndSectionsListedOnceInFileOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(WriteFileBytes(
        path, "[settings]\nURL=a\n;Note=x\nRegion=b\nurl=c\n[Other]\nZ=1\n[SETTINGS]\nFromIBM=d\n"));

    const IniFile ini(path);
    QCOMPARE(ini.keys(settings),
             (QStringList{QStringLiteral("URL"), QStringLiteral("Region"), QStringLiteral("FromIBM")}));
    QVERIFY(ini.keys(QStringLiteral("Missing")).isEmpty());
    QCOMPARE(ini.sections(), (QStringList{QStringLiteral("settings"), QStringLiteral("Other")}));
}

void TestIniFile::writeString_data()
{
    QTest::addColumn<QByteArray>("before"); // a null array: no file yet
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString k = QStringLiteral("KeyIBM");
    const QString x = QStringLiteral("x");

    // With no file, the header is written and CR LF is used.
    QTest::newRow("new file, CR LF") << QByteArray() << k << QStringLiteral("abc")
                                     << QByteArray("[Settings]\r\nKeyIBM=abc\r\n");
    // Only the text after '=' changes: the line's key spelling, leading blanks and blanks before
    // '=' stay, as do comments and unknown keys.
    QTest::newRow("replaced in place, everything else kept")
        << QByteArray("; top\r\n[settings]\r\n  keyibm = old\r\nUnknown=1\r\n; end\r\n") << k
        << QStringLiteral("new")
        << QByteArray("; top\r\n[settings]\r\n  keyibm =new\r\nUnknown=1\r\n; end\r\n");
    QTest::newRow("first duplicate replaced") << QByteArray("[Settings]\nKeyIBM=1\nKeyIBM=2\n") << k << x
                                              << QByteArray("[Settings]\nKeyIBM=x\nKeyIBM=2\n");
    // A new key goes after the section's last key line, before the blank line and comment that
    // precede the next section, with the file's LF endings.
    QTest::newRow("added at the end of its section, LF kept")
        << QByteArray("[Settings]\nA=1\n\n; next\n[Other]\nB=2\n") << k << x
        << QByteArray("[Settings]\nA=1\nKeyIBM=x\n\n; next\n[Other]\nB=2\n");
    QTest::newRow("added after a lone section header") << QByteArray("[Settings]\r\n[Other]\r\n") << k << x
                                                       << QByteArray("[Settings]\r\nKeyIBM=x\r\n[Other]\r\n");
    QTest::newRow("added to a last line without ending")
        << QByteArray("[Settings]\r\nA=1") << k << x << QByteArray("[Settings]\r\nA=1\r\nKeyIBM=x\r\n");
    // The CR belongs to the value of k: an LF after it would make one line break of both.
    QTest::newRow("lone CR ending the last line stays in its value")
        << QByteArray("[Settings]\nk=v\r") << QStringLiteral("j") << x
        << QByteArray("[Settings]\nk=v\r\r\nj=x\n");
    // A new section is appended after a blank line, using the endings the file already has.
    QTest::newRow("lone CR ending the last line, section added")
        << QByteArray("[Other]\nk=v\r") << k << x << QByteArray("[Other]\nk=v\r\r\n\n[Settings]\nKeyIBM=x\n");
    QTest::newRow("section added at the end of the file")
        << QByteArray("[Other]\nB=2") << k << x << QByteArray("[Other]\nB=2\n\n[Settings]\nKeyIBM=x\n");
    QTest::newRow("section added after a blank line")
        << QByteArray("[Other]\r\n\r\n") << k << x << QByteArray("[Other]\r\n\r\n[Settings]\r\nKeyIBM=x\r\n");
    QTest::newRow("empty file") << QByteArray("") << k << x << QByteArray("[Settings]\r\nKeyIBM=x\r\n");
    QTest::newRow("empty value") << QByteArray("[Settings]\nKeyIBM=old\n") << k << QString()
                                 << QByteArray("[Settings]\nKeyIBM=\n");
    // CR LF, LF and lone CR each become one space, so "a\r\nb\nc\rd" is stored as "a b c d".
    QTest::newRow("line breaks become spaces") << QByteArray() << k << QStringLiteral("a\r\nb\nc\rd")
                                               << QByteArray("[Settings]\r\nKeyIBM=a b c d\r\n");
    // Reading trims blanks and strips outer quotes, so values that would lose them are written
    // inside double quotes.
    QTest::newRow("blanks kept by quoting")
        << QByteArray() << k << QStringLiteral(" a\t") << QByteArray("[Settings]\r\nKeyIBM=\" a\t\"\r\n");
    QTest::newRow("quotes kept by quoting")
        << QByteArray() << k << QStringLiteral("'a'") << QByteArray("[Settings]\r\nKeyIBM=\"'a'\"\r\n");
    QTest::newRow("UTF-8 BOM kept") << QByteArray("\xEF\xBB\xBF[Settings]\nA=1\n") << k << QStringLiteral("é")
                                    << QByteArray("\xEF\xBB\xBF[Settings]\nA=1\nKeyIBM=\xC3\xA9\n");
    // A Windows-1252 file is re-encoded whole as UTF-8 without a mark: E9 becomes C3 A9.
    QTest::newRow("Windows-1252 rewritten as UTF-8")
        << QByteArray("[Settings]\r\nRegion=caf\xE9\r\n") << k << x
        << QByteArray("[Settings]\r\nRegion=caf\xC3\xA9\r\nKeyIBM=x\r\n");
    QTest::newRow("Windows-1252 ending in a UTF-8 lead byte, rewritten whole")
        << QByteArray("[Settings]\r\nRegion=caf\xE9") << k << x
        << QByteArray("[Settings]\r\nRegion=caf\xC3\xA9\r\nKeyIBM=x\r\n");
    QTest::newRow("UTF-16LE stays UTF-16LE")
        << utf16LE(QStringLiteral("; ü\r\n[Settings]\r\nKeyIBM=old\r\n")) << k << QStringLiteral("日本")
        << utf16LE(QStringLiteral("; ü\r\n[Settings]\r\nKeyIBM=日本\r\n"));
    QTest::newRow("UTF-16BE stays UTF-16BE") << utf16BE(QStringLiteral("[Settings]\n")) << k << x
                                             << utf16BE(QStringLiteral("[Settings]\nKeyIBM=x\n"));
}

void TestIniFile::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    if (!before.isNull())
        QVERIFY(WriteFileBytes(path, before));

    IniFile ini(path);
    ini.writeString(settings, key, value);
    QCOMPARE(ReadFileBytes(path), after);
    // Expected read-back applies the writer's break mapping; CR LF is replaced first so it becomes
    // one space, not two.
    QCOMPARE(ini.readString(settings, key), QString(value)
                                                .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                                                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                                .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // The listing includes hidden files, so any file the writer uses on the way must be gone
    // afterwards.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("settings.ini")});
}

void TestIniFile::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("Japanese") << QStringLiteral("音声認識のテスト");
    QTest::newRow("Arabic") << QStringLiteral("تحويل الكلام إلى نص");
    QTest::newRow("emoji") << QStringLiteral("🎙️ ok 👍🏽");
    QTest::newRow("3,000 characters") << longValue();
    QTest::newRow("looks like a section") << QStringLiteral("[Other]");
    QTest::newRow("looks like a comment") << QStringLiteral(";x");
    QTest::newRow("equals signs") << QStringLiteral("a==b=");
    QTest::newRow("quotes inside") << QStringLiteral("\"a\" and \"b\"");
    QTest::newRow("a lone quote") << QStringLiteral("\"");
    QTest::newRow("no-break space at the end") << QStringLiteral("a\u00A0");
}

// Each value goes into a new file and into an existing UTF-16LE file. A second key written
// afterwards must not disturb the first, and a fresh IniFile reads it back from disk.
void TestIniFile::valuesRoundTrip()
{
    QFETCH(QString, value);

    QTemporaryDir dir;
    const QString newPath = dir.filePath(QStringLiteral("new.ini"));
    const QString utf16Path = dir.filePath(QStringLiteral("utf16.ini"));
    QVERIFY(WriteFileBytes(utf16Path, utf16LE(QStringLiteral("[Settings]\r\nKeyIBM=old\r\n"))));

    for (const QString &path : {newPath, utf16Path}) {
        IniFile ini(path);
        ini.writeString(settings, QStringLiteral("KeyOpenAI"), value);
        ini.writeString(settings, QStringLiteral("Region"), QStringLiteral("eastus"));
        QCOMPARE(IniFile(path).readString(settings, QStringLiteral("KeyOpenAI")), value);
        QCOMPARE(ini.readString(settings, QStringLiteral("Region")), QStringLiteral("eastus"));
    }
    // A new file is UTF-8 without a byte order mark, so its first bytes are the header itself.
    QVERIFY(ReadFileBytes(newPath).startsWith("[Settings]")); // UTF-8, no mark
    // The value is stored once, so the second write did not duplicate the first key's line.
    QCOMPARE(QString::fromUtf8(ReadFileBytes(newPath)).count(value), 1);
    const QByteArray utf16 = ReadFileBytes(utf16Path);
    // The old UTF-16LE content survives unchanged as a prefix, so new keys were added after it in
    // the same encoding.
    QVERIFY(utf16.startsWith(utf16LE(QStringLiteral("[Settings]\r\nKeyIBM=old\r\n"))));
    QCOMPARE(IniFile(utf16Path).readString(settings, QStringLiteral("KeyIBM")), QStringLiteral("old"));
}

// Two instances share one path: each read must see the other's writes and later hand edits, and
// writes merge rather than overwrite each other's keys.
void TestIniFile::seesChangesMadeOnDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    IniFile first(path);
    IniFile second(path);

    first.writeString(settings, QStringLiteral("URL"), QStringLiteral("a"));
    QCOMPARE(second.readString(settings, QStringLiteral("URL")), QStringLiteral("a"));
    second.writeString(settings, QStringLiteral("Region"), QStringLiteral("b"));
    first.writeString(settings, QStringLiteral("URL"), QStringLiteral("c"));
    QCOMPARE(second.readString(settings, QStringLiteral("Region")), QStringLiteral("b"));
    QCOMPARE(second.readString(settings, QStringLiteral("URL")), QStringLiteral("c"));

    QVERIFY(WriteFileBytes(path, "[Settings]\nURL=by hand\n"));
    QCOMPARE(first.readString(settings, QStringLiteral("URL")), QStringLiteral("by hand"));
}

void TestIniFile::newFileIsForOwnerOnly()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    IniFile(fresh).writeString(settings, QStringLiteral("KeyIBM"), QStringLiteral("secret"));
    // The mask keeps the owner, group and other bits; a new file must be read/write for its owner
    // only.
    QCOMPARE(QFile::permissions(fresh) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QString existing = dir.filePath(QStringLiteral("existing.ini"));
    QVERIFY(WriteFileBytes(existing, "[Settings]\n"));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(existing, mode));
    IniFile(existing).writeString(settings, QStringLiteral("KeyIBM"), QStringLiteral("x"));
    // Rewriting an existing file keeps its mode, here with group read still set.
    QCOMPARE(QFile::permissions(existing) & 0x7077, mode);
}

void TestIniFile::readOnlyFolderRefusesWrite_data()
{
    QTest::addColumn<QByteArray>("before");

    QTest::newRow("existing file") << QByteArray("; mine\r\n[Settings]\r\nKeyIBM=old\r\nMore=1\r\n");
    QTest::newRow("no file yet") << QByteArray();
}

void TestIniFile::readOnlyFolderRefusesWrite()
{
    QFETCH(QByteArray, before);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    if (!before.isNull())
        QVERIFY(WriteFileBytes(path, before));
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // When the folder cannot be made read-only here, the test skips with the reason it reports.
    ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.isReadOnly())
        QSKIP(qPrintable(readOnly.reason()));

    IniFile ini(path);
    // The write fails with "Unable to write to " plus the path. The file bytes and the folder
    // listing stay as they were, and reads still return the old value.
    QCOMPARE(writeErrorMessage(ini, QStringLiteral("KeyIBM"), QStringLiteral("new")),
             QStringLiteral("Unable to write to ") + path);
    QCOMPARE(ReadFileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entries);
    QCOMPARE(ini.readString(settings, QStringLiteral("KeyIBM"), QStringLiteral("none")),
             before.isNull() ? QStringLiteral("none") : QStringLiteral("old"));

    // Once the folder is writable again, the next change goes through.
    QVERIFY(readOnly.unmount());
    QVERIFY(!readOnly.isReadOnly());
    ini.writeString(settings, QStringLiteral("KeyIBM"), QStringLiteral("newer"));
    QCOMPARE(ini.readString(settings, QStringLiteral("KeyIBM")), QStringLiteral("newer"));
}

void TestIniFile::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    // TinyDisk backs the folder; when it cannot be mounted, the test skips.
    TinyDisk disk(dir.path());
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));

    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    IniFile ini(path);
    ini.writeString(settings, QStringLiteral("KeyIBM"), QStringLiteral("old"));
    const QByteArray before = ReadFileBytes(path);

    {
        QFile filler(dir.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

    // A 3,000-character value needs more room than is left, so the write must fail.
    QCOMPARE(writeErrorMessage(ini, QStringLiteral("KeyIBM"), longValue()),
             QStringLiteral("Unable to write to ") + path);
    QCOMPARE(ReadFileBytes(path), before);
    // No partial or extra file may remain beside the filler and the old settings file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("settings.ini")}));
}

// With the parent folder absent, reads give the default and writes fail without creating the
// folder.
void TestIniFile::missingFolderIsNotCreated()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    const QString path = folder + QStringLiteral("/settings.ini");

    IniFile ini(path);
    QCOMPARE(ini.readString(settings, QStringLiteral("KeyIBM"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(writeErrorMessage(ini, QStringLiteral("KeyIBM"), QStringLiteral("x")),
             QStringLiteral("Unable to write to ") + path);
    QVERIFY(!QFileInfo::exists(folder));
}

void TestIniFile::unreadableFileIsNeverReplaced()
{
    QTemporaryDir dir;
    // A folder in the file's place cannot be read as a file.
    const QString folderPath = dir.filePath(QStringLiteral("folder.ini"));
    // A directory stands at the file's path: reading gives the default, writing fails with a
    // message, and the directory remains.
    QVERIFY(QDir().mkdir(folderPath));
    IniFile folder(folderPath);
    QCOMPARE(folder.readString(settings, QStringLiteral("KeyIBM"), QStringLiteral("none")),
             QStringLiteral("none"));
    QVERIFY(!writeErrorMessage(folder, QStringLiteral("KeyIBM"), QStringLiteral("x")).isEmpty());
    QVERIFY(QFileInfo(folderPath).isDir());

    // A file this user may not read, in a folder this user may write: rewriting it from
    // nothing would drop every other key. Root reads anything, so a child process drops
    // to an unprivileged user for the attempt.
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray before("[Settings]\nKeyAzure=keep me\n");
    QVERIFY(WriteFileBytes(path, before));
    // Writable but not readable for others: nothing but the reading stops a rewrite.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::WriteOther));
    // The mask sets every permission bit on the folder, so any user may create files there.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));

    // The child ends with _exit, which skips atexit handlers and does not flush stdio buffers
    // inherited from the test process.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const gid_t nobody = 65534;
        // Groups are dropped first, then the gid, then the uid: after giving up the uid the
        // process could no longer change its groups. Exit 2 means that failed.
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
            _exit(2);
        IniFile ini(path);
        // The file must be unreadable to this user; exit 3 if the key was read anyway.
        if (ini.readString(settings, QStringLiteral("KeyAzure"), QStringLiteral("none")) !=
            QStringLiteral("none"))
            _exit(3);
        try {
            ini.writeString(settings, QStringLiteral("KeyIBM"), QStringLiteral("x"));
        } catch (const IniWriteError &) {
            _exit(0);
        }
        // Exit 4: the write went through instead of throwing, so the file may have been rebuilt
        // without its other keys.
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // Only status 2 leads to a skip; any status but 0 fails, and the file must still hold its
    // original bytes.
    if (WEXITSTATUS(status) == 2)
        QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(ReadFileBytes(path), before);
}

void TestIniFile::unwritableNamesAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");

    QTest::newRow("empty key") << settings << QString();
    QTest::newRow("'=' in key") << settings << QStringLiteral("a=b");
    QTest::newRow("line break in key") << settings << QStringLiteral("a\nb");
    QTest::newRow("key starting like a comment") << settings << QStringLiteral(";a");
    QTest::newRow("key with outer blanks") << settings << QStringLiteral(" a");
    QTest::newRow("empty section") << QString() << QStringLiteral("a");
    QTest::newRow("']' in section") << QStringLiteral("a]b") << QStringLiteral("a");
    QTest::newRow("line break in section") << QStringLiteral("a\r\nb") << QStringLiteral("a");
}

// Each invalid section or key name throws std::invalid_argument before any file is created.
void TestIniFile::unwritableNamesAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    IniFile ini(path);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(section, key, QStringLiteral("v")));
    QVERIFY(!QFileInfo::exists(path));
}

// Supplies a main without a GUI application; the moc include is needed because a Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
