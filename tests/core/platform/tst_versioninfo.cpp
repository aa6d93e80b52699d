/*
 * Tests GetEXEVersionData and GetFixedFileVersion. PE inputs are built from resource scripts with
 * windres and ld, or converted to PE32 with objcopy. ELF inputs carry a ".vsversion" section
 * copied out of this test executable. The text helpers assemble resource scripts, and the builders
 * compile them in m_dir; m_counter keeps every output name unique. tryRead runs both readers and
 * turns VersionInfoError into nullopt, so each case compares one Reading. initTestCase must find
 * every tool first, and each builder returns nullopt when a tool fails.
 */
#include "platform/versioninfo.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// Real PE files are built here from resource scripts with the mingw-w64 binutils, and ELF files
// with the host objcopy, so the reader meets the layouts those tools really produce.

namespace {

// Pe32Plus is what ld produces directly; Pe32 is that image rewritten by objcopy as pei-i386.
enum class PeKind
{
    Pe32Plus,
    Pe32
};

// One string table of a resource script.
QString stringTable(const QString &key, const QList<std::pair<QString, QString>> &values)
{
    // Names and values are pasted in unescaped, so they must not contain a double quote. The key
    // is the BLOCK name, for example "040904B0".
    QString text = QStringLiteral("    BLOCK \"%1\"\n    BEGIN\n").arg(key);
    for (const auto &[name, value] : values)
        text += QStringLiteral("      VALUE \"%1\", \"%2\"\n").arg(name, value);
    return text + QStringLiteral("    END\n");
}

// A resource script with one version block: file version 1.2.3.4, product version 5.6.7.8.
QString versionScript(const QString &stringTables, const QString &translations,
                      const QString &resourceHeader = QStringLiteral("1 VERSIONINFO"))
{
    // With empty translations the block gets no VarFileInfo at all; the NoTranslation case relies
    // on this.
    QString varFileInfo;
    if (!translations.isEmpty())
        varFileInfo =
            QStringLiteral("  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", %1\n  END\n")
                .arg(translations);
    // %1 receives the tables, %2 VarFileInfo and %3 the header; the multi-argument arg does not
    // rescan inserted text. code_page 65001 makes windres read the UTF-8 bytes, such as the
    // non-ASCII CompanyName, as UTF-8.
    return QStringLiteral("#pragma code_page(65001)\n"
                          "%3\n"
                          "FILEVERSION 1,2,3,4\n"
                          "PRODUCTVERSION 5,6,7,8\n"
                          "BEGIN\n"
                          "  BLOCK \"StringFileInfo\"\n"
                          "  BEGIN\n%1"
                          "  END\n%2"
                          "END\n")
        .arg(stringTables, varFileInfo, resourceHeader);
}

// Listed in fieldsOf order, so valuesOf(kAllStrings) is directly the expected fields; index 5 is
// LegalTrademarks. FileVersion matches FILEVERSION 1,2,3,4.
const QList<std::pair<QString, QString>> kAllStrings = {
    {QStringLiteral("CompanyName"), QStringLiteral("Käfer & Söhne – Ωmega")},
    {QStringLiteral("FileDescription"), QStringLiteral("Test description")},
    {QStringLiteral("FileVersion"), QStringLiteral("1.2.3.4")},
    {QStringLiteral("InternalName"), QStringLiteral("inner")},
    {QStringLiteral("LegalCopyright"), QStringLiteral("Copyright holder")},
    {QStringLiteral("LegalTrademarks"), QStringLiteral("Marks")},
    {QStringLiteral("OriginalFileName"), QStringLiteral("orig.exe")},
    {QStringLiteral("ProductName"), QStringLiteral("Product")},
    {QStringLiteral("ProductVersion"), QStringLiteral("5.6.7.8")},
    {QStringLiteral("Comments"), QStringLiteral("Some comments")},
    {QStringLiteral("PrivateBuild"), QStringLiteral("private")},
    {QStringLiteral("SpecialBuild"), QStringLiteral("special")},
};

// The record's fields in its order, for comparing whole records.
QStringList fieldsOf(const TEXEVersionData &d)
{
    return {d.CompanyName,    d.FileDescription, d.FileVersion,      d.InternalName,
            d.LegalCopyright, d.LegalTrademarks, d.OriginalFileName, d.ProductName,
            d.ProductVersion, d.Comments,        d.PrivateBuild,     d.SpecialBuild};
}

// Keeps the values in list order and drops the names.
QStringList valuesOf(const QList<std::pair<QString, QString>> &strings)
{
    QStringList values;
    for (const auto &entry : strings)
        values << entry.second;
    return values;
}

// What both readers return.
struct Reading
{
    // The twelve strings in fieldsOf order.
    QStringList fields;
    // major, minor, release, build from GetFixedFileVersion.
    QList<int> fixedVersion;

    // The defaulted comparison checks both members; the truncation loop uses it to require a
    // prefix to give the identical record.
    bool operator==(const Reading &) const = default;
};

// Both readers' results, or nothing with the error's message when either throws VersionInfoError.
std::optional<Reading> tryRead(const QString &path, QString *error = nullptr)
{
    try {
        // The fixed version is read first; if it throws, GetEXEVersionData never runs. Exceptions
        // of any other type pass through to the caller.
        const FixedFileVersion v = GetFixedFileVersion(path);
        return Reading{fieldsOf(GetEXEVersionData(path)), {v.major, v.minor, v.release, v.build}};
    } catch (const VersionInfoError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

} // namespace

class TestVersionInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void readsEveryStringOfAPeBlock_data();
    void readsEveryStringOfAPeBlock();
    void missingStringStaysEmpty();
    void firstTranslationChoosesTheTable_data();
    void firstTranslationChoosesTheTable();

    void firstVersionResourceIsRead_data();
    void firstVersionResourceIsRead();

    void fileWithoutBlockThrows_data();
    void fileWithoutBlockThrows();
    void unopenableFileReportsTheSystemError_data();
    void unopenableFileReportsTheSystemError();

    void ownExecutablesCarryTheProjectBlock_data();
    void ownExecutablesCarryTheProjectBlock();
    void elfSectionIsFoundInEveryLayout_data();
    void elfSectionIsFoundInEveryLayout();

    void damagedFilesAreRefusedSafely_data();
    void damagedFilesAreRefusedSafely();

private:
    QString tool(const QString &name);
    bool run(const QString &program, const QStringList &arguments);
    std::optional<QString> buildPe(const QString &script, PeKind kind = PeKind::Pe32Plus);
    std::optional<QString> buildPeWithoutResources();
    std::optional<QString> elfWithBlock(const QString &format);
    QString writeFile(const QByteArray &contents);

    QTemporaryDir m_dir;
    int m_counter = 0;
    QString m_cpp, m_windres, m_ld, m_as, m_peObjcopy, m_objcopy;
};

QString TestVersionInfo::tool(const QString &name)
{
    // An empty path means not found; it is returned as is, and initTestCase then fails.
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing; scripts/install-deps installs it", qPrintable(name));
    return path;
}

void TestVersionInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_cpp = tool(QStringLiteral("cpp"));
    m_windres = tool(QStringLiteral("x86_64-w64-mingw32-windres"));
    m_ld = tool(QStringLiteral("x86_64-w64-mingw32-ld"));
    m_as = tool(QStringLiteral("x86_64-w64-mingw32-as"));
    m_peObjcopy = tool(QStringLiteral("x86_64-w64-mingw32-objcopy"));
    m_objcopy = tool(QStringLiteral("objcopy"));
    // Checks every located path, so one missing tool fails the whole run before any slot.
    for (const QString *found : {&m_cpp, &m_windres, &m_ld, &m_as, &m_peObjcopy, &m_objcopy})
        QVERIFY(!found->isEmpty());
}

// Runs in m_dir with a 60 s limit. It returns false on timeout, crash or non-zero exit and logs
// the tool's stderr.
bool TestVersionInfo::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

std::optional<QString> TestVersionInfo::buildPe(const QString &script, PeKind kind)
{
    // Pre-incrementing m_counter gives pe1, pe2 and so on, so no build overwrites an earlier one.
    const QString base = m_dir.filePath(QStringLiteral("pe%1").arg(++m_counter));
    const QString rc = base + QStringLiteral(".rc");
    if (!WriteFileBytes(rc, script.toUtf8()))
        return std::nullopt;
    const QString object = base + QStringLiteral(".o");
    const QString dll = base + QStringLiteral(".dll");
    // windres uses cpp, forced to treat the .rc input as C with RC_INVOKED defined, and writes a
    // COFF object.
    if (!run(m_windres, {QStringLiteral("--preprocessor=") + m_cpp, QStringLiteral("--preprocessor-arg=-xc"),
                         QStringLiteral("--preprocessor-arg=-DRC_INVOKED"), rc, QStringLiteral("-O"),
                         QStringLiteral("coff"), QStringLiteral("-o"), object}))
        return std::nullopt;
    // -e 0 sets the entry point to 0; the DLL only needs its resource section.
    if (!run(m_ld, {QStringLiteral("--dll"), QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
                    dll, object}))
        return std::nullopt;
    if (kind == PeKind::Pe32Plus)
        return dll;
    // The same image as PE32: the 32-bit optional header puts the data directories elsewhere.
    const QString dll32 = base + QStringLiteral("-32.dll");
    if (!run(m_peObjcopy, {QStringLiteral("-O"), QStringLiteral("pei-i386"), dll, dll32}))
        return std::nullopt;
    return dll32;
}

// Assembles a lone ret into a DLL, giving a valid PE with no resources.
std::optional<QString> TestVersionInfo::buildPeWithoutResources()
{
    const QString base = m_dir.filePath(QStringLiteral("bare%1").arg(++m_counter));
    const QString source = writeFile(QByteArrayLiteral("\t.text\n\tret\n"));
    if (!run(m_as, {QStringLiteral("-o"), base + QStringLiteral(".o"), source}))
        return std::nullopt;
    if (!run(m_ld, {QStringLiteral("--dll"), QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
                    base + QStringLiteral(".dll"), base + QStringLiteral(".o")}))
        return std::nullopt;
    return base + QStringLiteral(".dll");
}

// An ELF object of the given layout whose ".vsversion" holds this test executable's block. Before
// it comes a section whose name only starts with ".vsversion", holding junk.
std::optional<QString> TestVersionInfo::elfWithBlock(const QString &format)
{
    const QString block = m_dir.filePath(QStringLiteral("block%1.bin").arg(++m_counter));
    const QString object = m_dir.filePath(QStringLiteral("block%1-%2.o").arg(m_counter).arg(format));
    // 64 bytes of 'x' become the junk section.
    const QString junk = writeFile(QByteArray(64, 'x'));
    // Dumps .vsversion from this running test executable into block; objcopy still writes a copy
    // to dump.out, which is not used.
    if (!run(m_objcopy,
             {QStringLiteral("--dump-section"), QStringLiteral(".vsversion=") + block,
              QCoreApplication::applicationFilePath(), m_dir.filePath(QStringLiteral("dump.out"))}))
        return std::nullopt;
    // The binary input becomes an object whose .data is renamed .vsversion.old. A reader that
    // matched only the prefix would pick this junk.
    if (!run(m_objcopy,
             {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), format,
              QStringLiteral("--rename-section"), QStringLiteral(".data=.vsversion.old"), junk, object}))
        return std::nullopt;
    // Generic layouts are not recognised on input unless named.
    if (!run(m_objcopy, {QStringLiteral("-I"), format, QStringLiteral("-O"), format,
                         QStringLiteral("--add-section"), QStringLiteral(".vsversion=") + block, object}))
        return std::nullopt;
    // The section order is junk first, then the real .vsversion.
    return object;
}

QString TestVersionInfo::writeFile(const QByteArray &contents)
{
    const QString path = m_dir.filePath(QStringLiteral("file%1").arg(++m_counter));
    // qFatal aborts the whole run, so callers never get a path to a missing file.
    if (!WriteFileBytes(path, contents))
        qFatal("cannot write a test file");
    return path;
}

void TestVersionInfo::readsEveryStringOfAPeBlock_data()
{
    QTest::addColumn<PeKind>("kind");
    QTest::newRow("PE32+") << PeKind::Pe32Plus;
    QTest::newRow("PE32") << PeKind::Pe32;
}

void TestVersionInfo::readsEveryStringOfAPeBlock()
{
    QFETCH(PeKind, kind);
    const auto pe = buildPe(
        versionScript(stringTable(QStringLiteral("040904B0"), kAllStrings), QStringLiteral("0x0409, 0x04B0")),
        kind);
    QVERIFY(pe);

    QString error;
    const auto read = tryRead(*pe, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->fields, valuesOf(kAllStrings));
    // The file version, not the product version, and each half in its place.
    QCOMPARE(read->fixedVersion, QList<int>({1, 2, 3, 4}));
}

void TestVersionInfo::missingStringStaysEmpty()
{
    QList<std::pair<QString, QString>> strings = kAllStrings;
    // Dropping index 5 removes LegalTrademarks; the next line proves the index.
    strings.removeAt(5);
    QCOMPARE(kAllStrings.at(5).first, QStringLiteral("LegalTrademarks"));
    const auto pe = buildPe(
        versionScript(stringTable(QStringLiteral("040904B0"), strings), QStringLiteral("0x0409, 0x04B0")));
    QVERIFY(pe);

    QStringList expected = valuesOf(kAllStrings);
    // The expected record has the missing string as empty and every other field unchanged.
    expected[5].clear();
    QString error;
    const auto read = tryRead(*pe, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->fields, expected);
}

void TestVersionInfo::firstTranslationChoosesTheTable_data()
{
    QTest::addColumn<QString>("tables");
    QTest::addColumn<QString>("translations");
    QTest::addColumn<QString>("company");

    // Builds a table holding only CompanyName, which lands at fields.at(0).
    const auto table = [](const char *key, const char *company) {
        return stringTable(QLatin1String(key), {{QStringLiteral("CompanyName"), QLatin1String(company)}});
    };
    QTest::newRow("0409/04B0 reads 040904B0")
        << table("040704E4", "German") + table("040904B0", "English") << QStringLiteral("0x0409, 0x04B0")
        << QStringLiteral("English");
    // The key's hex letters in lower case must still match the 0x04B0 translation.
    QTest::newRow("lower-case table key")
        << table("040904b0", "English") << QStringLiteral("0x0409, 0x04B0") << QStringLiteral("English");
    QTest::newRow("upper-case hex letters")
        << table("0C0A04E4", "Spanish") << QStringLiteral("0x0C0A, 0x04E4") << QStringLiteral("Spanish");
    // The first pair, 0407/04E4, wins even though the English table comes first in the script.
    QTest::newRow("several translations: first only")
        << table("040904B0", "English") + table("040704E4", "German")
        << QStringLiteral("0x0407, 0x04E4, 0x0409, 0x04B0") << QStringLiteral("German");
    // The first pair has no table. The company stays empty rather than falling back to the English
    // table.
    QTest::newRow("first translation without table: empty")
        << table("040904B0", "English") << QStringLiteral("0x0407, 0x04E4, 0x0409, 0x04B0") << QString();
}

void TestVersionInfo::firstTranslationChoosesTheTable()
{
    QFETCH(QString, tables);
    QFETCH(QString, translations);
    QFETCH(QString, company);
    const auto pe = buildPe(versionScript(tables, translations));
    QVERIFY(pe);
    QString error;
    const auto read = tryRead(*pe, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->fields.at(0), company);
}

void TestVersionInfo::firstVersionResourceIsRead_data()
{
    QTest::addColumn<QString>("firstHeader");
    QTest::addColumn<QString>("secondHeader");
    // The resource directory is sorted by id, then by language, whatever the order in the script.
    QTest::newRow("two names") << QStringLiteral("2 VERSIONINFO") << QStringLiteral("1 VERSIONINFO");
    // LANGUAGE 0x07, 0x01 gives id 0x0407, which sorts before the 0x0409 from 0x09, 0x01.
    QTest::newRow("two languages") << QStringLiteral("LANGUAGE 0x09, 0x01\n1 VERSIONINFO")
                                   << QStringLiteral("LANGUAGE 0x07, 0x01\n1 VERSIONINFO");
}

void TestVersionInfo::firstVersionResourceIsRead()
{
    QFETCH(QString, firstHeader);
    QFETCH(QString, secondHeader);
    const auto script = [](const char *company, const QString &header) {
        return versionScript(stringTable(QStringLiteral("040904B0"),
                                         {{QStringLiteral("CompanyName"), QLatin1String(company)}}),
                             QStringLiteral("0x0409, 0x04B0"), header);
    };
    // The resource written first says "later" but sorts second. The reader must return the "first"
    // one that the directory lists first.
    const auto pe = buildPe(script("later", firstHeader) + script("first", secondHeader));
    QVERIFY(pe);
    QString error;
    const auto read = tryRead(*pe, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->fields.at(0), QStringLiteral("first"));
}

// Chooses how fileWithoutBlockThrows makes its file; Bytes writes the row's bytes as given.
enum class Broken
{
    NoResources,
    OtherResourcesOnly,
    NoTranslation,
    TruncatedPe,
    ElfWithoutSection,
    Bytes
};

void TestVersionInfo::fileWithoutBlockThrows_data()
{
    QTest::addColumn<Broken>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("PE without resources") << Broken::NoResources << QByteArray();
    QTest::newRow("PE with other resources only") << Broken::OtherResourcesOnly << QByteArray();
    QTest::newRow("block without translation") << Broken::NoTranslation << QByteArray();
    QTest::newRow("truncated PE") << Broken::TruncatedPe << QByteArray();
    QTest::newRow("ELF without the section") << Broken::ElfWithoutSection << QByteArray();
    // Starts with "MZ", but the rest is text.
    QTest::newRow("plain text") << Broken::Bytes << QByteArrayLiteral("MZ is not enough to make a PE file\n");
    QTest::newRow("empty file") << Broken::Bytes << QByteArray();
    QTest::newRow("ELF magic only") << Broken::Bytes
                                    << QByteArrayLiteral("\x7F"
                                                         "ELF");
}

void TestVersionInfo::fileWithoutBlockThrows()
{
    QFETCH(Broken, kind);
    QFETCH(QByteArray, bytes);

    std::optional<QString> path;
    switch (kind) {
    case Broken::NoResources:
        path = buildPeWithoutResources();
        break;
    case Broken::OtherResourcesOnly:
        // RCDATA id 7 gives resources but no version block.
        path = buildPe(QStringLiteral("7 RCDATA\nBEGIN\n  \"payload\"\nEND\n"));
        break;
    case Broken::NoTranslation:
        // An empty translations string leaves out VarFileInfo.
        path = buildPe(versionScript(stringTable(QStringLiteral("040904B0"), kAllStrings), QString()));
        break;
    case Broken::TruncatedPe: {
        const auto pe = buildPe(versionScript(stringTable(QStringLiteral("040904B0"), kAllStrings),
                                              QStringLiteral("0x0409, 0x04B0")));
        QVERIFY(pe);
        QFile file(*pe);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Keeps the first half of a valid PE.
        path = writeFile(file.read(file.size() / 2));
        break;
    }
    case Broken::ElfWithoutSection:
        // A copy of this test executable with .vsversion removed; on failure path is reset so the
        // QVERIFY below fails.
        path = m_dir.filePath(QStringLiteral("stripped"));
        if (!run(m_objcopy, {QStringLiteral("--remove-section"), QStringLiteral(".vsversion"),
                             QCoreApplication::applicationFilePath(), *path}))
            path.reset();
        break;
    case Broken::Bytes:
        path = writeFile(bytes);
        break;
    }
    QVERIFY(path);

    try {
        GetEXEVersionData(*path);
        QFAIL("GetEXEVersionData returned");
    } catch (const VersionInfoError &error) {
        // The message must name the file.
        QVERIFY2(QString::fromStdString(error.what()).contains(QFileInfo(*path).fileName()), error.what());
    }
    // GetFixedFileVersion is not required to throw for a block that only lacks a translation.
    if (kind != Broken::NoTranslation)
        QVERIFY_THROWS_EXCEPTION(VersionInfoError, GetFixedFileVersion(*path));
}

void TestVersionInfo::unopenableFileReportsTheSystemError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QStringLiteral("no-such-file.exe") << QStringLiteral("No such file");
    // An empty reason makes this row create folder.exe as a directory; contains("") always holds,
    // so only the name is checked.
    QTest::newRow("folder") << QStringLiteral("folder.exe") << QString();
}

void TestVersionInfo::unopenableFileReportsTheSystemError()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    if (reason.isEmpty())
        QVERIFY(QDir(m_dir.path()).mkpath(name));

    try {
        GetEXEVersionData(path);
        QFAIL("GetEXEVersionData returned");
    } catch (const VersionInfoError &error) {
        const QString message = QString::fromStdString(error.what());
        QVERIFY2(message.contains(name), error.what());
        QVERIFY2(message.contains(reason), error.what());
    }
}

void TestVersionInfo::ownExecutablesCarryTheProjectBlock_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("this test") << QCoreApplication::applicationFilePath();
    // Both executables are checked for the project's own block.
    QTest::newRow("voxtrel") << QStringLiteral(VOXTREL_EXECUTABLE);
}

void TestVersionInfo::ownExecutablesCarryTheProjectBlock()
{
    QFETCH(QString, path);
    TEXEVersionData data;
    // Assigning inside the macro makes any exception fail the test.
    QVERIFY_THROWS_NO_EXCEPTION(data = GetEXEVersionData(path));
    QCOMPARE(data.CompanyName, QStringLiteral("KESTROVA"));
    QCOMPARE(data.ProductName, QStringLiteral("Voxtrel"));
    QCOMPARE(data.FileVersion, QStringLiteral("4.2.0.0"));
    QCOMPARE(data.ProductVersion, QStringLiteral("4.2.0.0"));
    QCOMPARE(data.InternalName, QStringLiteral("voxtrel"));
    // OriginalFileName must equal each path's own file name.
    QCOMPARE(data.OriginalFileName, QFileInfo(path).fileName());
    QVERIFY(!data.FileDescription.isEmpty());
    QVERIFY(!data.LegalCopyright.isEmpty());
    QVERIFY(data.LegalTrademarks.isEmpty());

    const auto read = tryRead(path);
    QVERIFY(read);
    QCOMPARE(read->fixedVersion, QList<int>({4, 2, 0, 0}));
}

void TestVersionInfo::elfSectionIsFoundInEveryLayout_data()
{
    QTest::addColumn<QString>("format");
    // Four formats cover both ELF classes and both byte orders; elfWithBlock names the format on
    // input too.
    QTest::newRow("64-bit little-endian") << QStringLiteral("elf64-x86-64");
    QTest::newRow("32-bit little-endian") << QStringLiteral("elf32-i386");
    QTest::newRow("64-bit big-endian") << QStringLiteral("elf64-big");
    QTest::newRow("32-bit big-endian") << QStringLiteral("elf32-big");
}

void TestVersionInfo::elfSectionIsFoundInEveryLayout()
{
    QFETCH(QString, format);
    const auto elf = elfWithBlock(format);
    QVERIFY(elf);
    QString error;
    const auto read = tryRead(*elf, &error);
    QVERIFY2(read, qPrintable(error));
    // The values come from this test executable's block, the same ones
    // ownExecutablesCarryTheProjectBlock checks.
    QCOMPARE(read->fields.at(0), QStringLiteral("KESTROVA"));
    QCOMPARE(read->fixedVersion, QList<int>({4, 2, 0, 0}));
}

void TestVersionInfo::damagedFilesAreRefusedSafely_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("PE32+") << QStringLiteral("PE32+");
    QTest::newRow("PE32") << QStringLiteral("PE32");
    QTest::newRow("ELF") << QStringLiteral("ELF");
}

// Every single-byte change and every prefix of a small valid file: the readers return or throw
// VersionInfoError, and never read outside what they were given (the sanitizer build shows that).
void TestVersionInfo::damagedFilesAreRefusedSafely()
{
    QFETCH(QString, layout);
    const QString script =
        versionScript(stringTable(QStringLiteral("040904B0"), kAllStrings), QStringLiteral("0x0409, 0x04B0"));
    const auto valid = layout == QLatin1String("ELF")    ? elfWithBlock(QStringLiteral("elf64-x86-64"))
                       : layout == QLatin1String("PE32") ? buildPe(script, PeKind::Pe32)
                                                         : buildPe(script);
    QVERIFY(valid);
    QFile source(*valid);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    // The reading of the undamaged file is the reference, and it must succeed.
    const std::optional<Reading> whole = tryRead(*valid);
    QVERIFY(whole);

    const QString path = m_dir.filePath(QStringLiteral("damaged"));
    QFile damaged(path);
    // Unbuffered so every putChar reaches the file before tryRead opens the path again.
    QVERIFY(damaged.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered));
    QCOMPARE(damaged.write(original), original.size());

    // Each offset gets up to three values, skipping the one already there. It is then restored, so
    // at most one byte differs at any time.
    for (qsizetype offset = 0; offset < original.size(); ++offset) {
        for (const char value : {'\x00', '\x7F', '\xFF'}) {
            if (original.at(offset) == value)
                continue;
            QVERIFY(damaged.seek(offset));
            QVERIFY(damaged.putChar(value));
            try {
                // The result is ignored; only an exception that is not a VersionInfoError fails.
                tryRead(path);
            } catch (...) {
                QFAIL(qPrintable(QStringLiteral("unexpected exception with byte %1 changed").arg(offset)));
            }
        }
        QVERIFY(damaged.seek(offset));
        QVERIFY(damaged.putChar(original.at(offset)));
    }

    // Bytes after the block may go, but a cut never yields a different record.
    for (qsizetype length = original.size() - 1; length >= 0; --length) {
        // Shrinks one byte at a time down to 0. Each prefix must either fail to read or give
        // exactly the whole reading.
        QVERIFY(damaged.resize(length));
        try {
            const std::optional<Reading> read = tryRead(path);
            QVERIFY2(!read || *read == *whole, qPrintable(QStringLiteral("%1-byte prefix").arg(length)));
        } catch (...) {
            QFAIL(qPrintable(QStringLiteral("unexpected exception with a %1-byte prefix").arg(length)));
        }
    }
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
