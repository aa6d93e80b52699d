// The version block reader against any file: both readers return a result or throw their own
// VersionInfoError naming the file, agree on whether there is a block at all, and give strings
// that end at their terminator. AddressSanitizer catches any read outside what was read from the file.
//
// Input: the whole file. Seeds are PE and ELF files made by mingw and objcopy (make-version-seeds).

#include "fuzzinput.h"
#include "platform/versioninfo.h"

#include <QDir>
#include <optional>

namespace {

struct Reading
{
    std::optional<QStringList> strings;
    std::optional<QList<int>> fixed;
    QString stringsError, fixedError;
};

QStringList fieldsOf(const TEXEVersionData &d)
{
    return {d.CompanyName,    d.FileDescription, d.FileVersion,      d.InternalName,
            d.LegalCopyright, d.LegalTrademarks, d.OriginalFileName, d.ProductName,
            d.ProductVersion, d.Comments,        d.PrivateBuild,     d.SpecialBuild};
}

Reading read(const QString &path)
{
    Reading r;
    try {
        r.strings = fieldsOf(GetEXEVersionData(path));
    } catch (const VersionInfoError &e) {
        r.stringsError = QString::fromUtf8(e.what());
    }
    try {
        const FixedFileVersion v = GetFixedFileVersion(path);
        r.fixed = QList<int>{v.major, v.minor, v.release, v.build};
    } catch (const VersionInfoError &e) {
        r.fixedError = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = ScratchPath(QStringLiteral("version.bin"));
    WriteBytes(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    const Reading reading = read(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    for (const QString &error : {reading.stringsError, reading.fixedError})
        FUZZ_CHECK(error.isEmpty() || error.contains(shownPath), QStringLiteral("message: ") + error);

    const QString noBlock = QStringLiteral("The file %1 has no version information.").arg(shownPath);
    FUZZ_CHECK((reading.stringsError == noBlock) == (reading.fixedError == noBlock),
               QStringLiteral("strings: %1\nfixed: %2").arg(reading.stringsError, reading.fixedError));
    if (reading.strings) {
        for (const QString &field : std::as_const(*reading.strings))
            FUZZ_CHECK(!field.contains(QChar(0)),
                       QStringLiteral("a string holds its terminator: ") + Visible(field));
    }
    return 0;
}

QList<FuzzSeed> FuzzSeeds()
{
    // Files too short or without a block; the real ones are corpus files.
    return {
        {QStringLiteral("empty"), QByteArray()},
        {QStringLiteral("mz-only"), QByteArray("MZ")},
        {QStringLiteral("elf-ident-only"), QByteArray("\x7F"
                                                      "ELF\x02\x01\x01",
                                                      7)},
    };
}
