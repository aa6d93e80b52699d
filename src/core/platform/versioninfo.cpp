/*
 * Finds the version resource (a VS_VERSIONINFO block) inside a Windows PE file or an ELF file and
 * turns it into the string-table fields and the four-part fixed file version. readVersionBlock
 * opens the file through FileReader and picks the format from the first bytes. PeImage or
 * elfVersionBlock then returns the block's bytes, which VersionBlock parses into nodes. stringsOf
 * and fixedVersionOf look up children of the root node, and the public functions at the end share
 * one VersionBlock. Inside this code, any structure that is out of range or malformed throws
 * NoBlock. Callers see that as a VersionInfoError saying there is no version information, while a
 * failed read or a missing translation raises its own VersionInfoError.
 */
#include "platform/versioninfo.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// The file is untrusted: every offset and length read from it is checked before use, and every
// walk moves strictly forward or goes a fixed number of levels deep, so it always ends.

namespace {

// wLength of VS_VERSIONINFO is 16 bits, so no block is larger.
constexpr quint64 kMaxBlockSize = 0xFFFF;
// fixedVersionOf only accepts a root value that begins with this VS_FIXEDFILEINFO signature.
constexpr quint32 kFixedFileInfoSignature = 0xFEEF04BD;
// VS_FIXEDFILEINFO is thirteen 32-bit fields, so a shorter root value cannot hold the version
// words read at offsets 8 and 12.
constexpr qsizetype kFixedFileInfoSize = 13 * 4;

// Thrown while looking for or walking the block; reported as "no version information".
struct NoBlock
{
};

// Every error leaving this file is a VersionInfoError, and its text is the message converted to a
// UTF-8 std::string.
[[noreturn]] void fail(const QString &message)
{
    throw VersionInfoError(message.toStdString());
}

// Paths in error texts use the platform's separators, for example backslashes on Windows.
QString displayName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Integers at checked positions of a buffer, in the byte order of the file.
class Fields
{
public:
    // Only ELF files set bigEndian; PE fields are always little-endian.
    explicit Fields(QByteArray bytes, bool bigEndian = false)
        : m_bytes(std::move(bytes)), m_bigEndian(bigEndian)
    {
    }

    quint16 u16(quint64 at) const { return value<quint16>(at); }
    quint32 u32(quint64 at) const { return value<quint32>(at); }
    quint64 u64(quint64 at) const { return value<quint64>(at); }

private:
    template <typename T> T value(quint64 at) const
    {
        // The check is written as a subtraction so that at + sizeof(T) can never overflow. For
        // example, with a 10-byte buffer, u32(8) leaves 2 bytes, fewer than 4, so it throws.
        if (at > quint64(m_bytes.size()) || quint64(m_bytes.size()) - at < sizeof(T))
            throw NoBlock{};
        const char *p = m_bytes.constData() + at;
        return m_bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
    }

    QByteArray m_bytes; // shared, not copied
    bool m_bigEndian;
};

// Reads exact byte ranges of the file; a range outside it means there is no block.
class FileReader
{
public:
    // A file that cannot be opened raises VersionInfoError right away, not NoBlock, so it is
    // reported as unreadable rather than as having no version information.
    explicit FileReader(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("The file %1 cannot be read: %2")
                     .arg(displayName(path), m_file.errorString()));
        // QFile::size() is clamped at zero before the conversion to unsigned, so a negative size
        // cannot wrap into a huge limit.
        m_size = quint64(std::max<qint64>(m_file.size(), 0));
    }

    QByteArray read(quint64 offset, quint64 length)
    {
        // The same overflow-free form as in Fields. For example, with a 100-byte file, offset 90
        // and length 16 leave only 10 bytes, so this throws.
        if (offset > m_size || m_size - offset < length)
            throw NoBlock{};
        if (!m_file.seek(qint64(offset)))
            failRead();
        QByteArray bytes = m_file.read(qint64(length));
        // A short read is only a read error when QFile reports one; otherwise the data simply is
        // not there.
        if (quint64(bytes.size()) != length) {
            if (m_file.error() != QFileDevice::NoError)
                failRead();
            throw NoBlock{}; // the file shrank under us
        }
        return bytes;
    }

private:
    [[noreturn]] void failRead()
    {
        fail(QStringLiteral("The file %1 cannot be read: %2")
                 .arg(displayName(m_file.fileName()), m_file.errorString()));
    }

    QFile m_file;
    quint64 m_size = 0;
};

// --- Windows PE: resource directory -> RT_VERSION -> first name -> first language -----------

struct PeSection
{
    // Taken from each 40-byte section header: VirtualSize at 8, VirtualAddress at 12,
    // SizeOfRawData at 16 and PointerToRawData at 20.
    quint64 virtualAddress;
    quint64 virtualSize;
    quint64 rawOffset;
    quint64 rawSize;
};

class PeImage
{
public:
    explicit PeImage(FileReader &file) : m_file(file) {}

    // Follows the DOS header to the PE header, then the optional header's resource directory
    // entry, then the section table. It then walks the resource tree three levels deep to the
    // version data entry.
    QByteArray versionBlock()
    {
        const QByteArray dos = m_file.read(0, 64);
        // e_lfanew, the file offset of the PE signature.
        const quint64 peOffset = Fields(dos).u32(0x3C);

        // The 4-byte signature plus the 20-byte COFF header; inside this buffer the section count
        // lies at 6 and the optional header size at 20.
        const QByteArray coff = m_file.read(peOffset, 24);
        if (!coff.startsWith(QByteArray("PE\0\0", 4)))
            throw NoBlock{};
        const quint16 sectionCount = Fields(coff).u16(6);
        const quint16 optionalSize = Fields(coff).u16(20);

        const QByteArray optional = m_file.read(peOffset + 24, optionalSize);
        const Fields opt(optional);
        quint64 directoriesAt = 0;
        // The optional header magic decides where the data directories start; the count of
        // directories is the u32 just before them.
        switch (opt.u16(0)) {
        case 0x10B: // PE32
            directoriesAt = 96;
            break;
        case 0x20B: // PE32+
            directoriesAt = 112;
            break;
        default:
            throw NoBlock{};
        }
        constexpr quint32 kResourceDirectory = 2;
        // The resource directory is entry 2, so the count must be at least 3. Each entry is 8
        // bytes, which puts the resource RVA at directoriesAt + 16.
        if (opt.u32(directoriesAt - 4) <= kResourceDirectory)
            throw NoBlock{};
        m_resourceRva = opt.u32(directoriesAt + 8 * kResourceDirectory);
        if (m_resourceRva == 0)
            throw NoBlock{};

        // The section table directly follows the optional header. At most 65535 entries of 40
        // bytes can be asked for, and FileReader bounds-checks the range.
        const QByteArray table = m_file.read(peOffset + 24 + optionalSize, quint64(sectionCount) * 40);
        const Fields sections(table);
        for (quint64 i = 0; i < sectionCount; ++i) {
            const quint64 at = i * 40;
            m_sections.push_back(
                {sections.u32(at + 12), sections.u32(at + 8), sections.u32(at + 20), sections.u32(at + 16)});
        }

        constexpr quint32 kRtVersion = 16;
        // The top level is keyed by resource type; the version entry must be a numeric ID, not a
        // name, and must lead to a subdirectory.
        const std::vector<Entry> types = directory(0);
        const auto version = std::find_if(types.begin(), types.end(), [](const Entry &e) {
            return !e.named() && e.name == kRtVersion && e.isDirectory();
        });
        if (version == types.end())
            throw NoBlock{};
        // Of the name and language levels only the first entry is taken; the language entry must
        // be a leaf, that is, a data entry.
        const Entry name = firstEntry(version->target());
        if (!name.isDirectory())
            throw NoBlock{};
        const Entry language = firstEntry(name.target());
        if (language.isDirectory())
            throw NoBlock{};

        // Unlike directory offsets, the data entry's first field is a full RVA, not an offset from
        // the resource directory.
        const QByteArray dataEntry = readRva(m_resourceRva + language.target(), 16);
        const quint32 dataRva = Fields(dataEntry).u32(0);
        const quint32 dataSize = Fields(dataEntry).u32(4);
        // A declared size above the 16-bit block limit is cut down to it, not rejected.
        return readRva(dataRva, std::min<quint64>(dataSize, kMaxBlockSize));
    }

private:
    struct Entry
    {
        quint32 name;
        quint32 offset;

        // The high bit marks a named entry or a subdirectory; target() strips it to get the offset
        // from the start of the resource data.
        bool named() const { return name & 0x80000000u; }
        bool isDirectory() const { return offset & 0x80000000u; }
        quint32 target() const { return offset & 0x7FFFFFFFu; }
    };

    // Entries of the resource directory at `offset` from the start of the resource data.
    std::vector<Entry> directory(quint32 offset)
    {
        const quint64 at = quint64(m_resourceRva) + offset;
        const QByteArray header = readRva(at, 16);
        // The header keeps the named-entry count at 12 and the ID-entry count at 14, and the
        // 8-byte entries follow it. With both counts at their maximum, the read stays near 1 MB.
        const quint64 count = quint64(Fields(header).u16(12)) + Fields(header).u16(14);
        const QByteArray raw = readRva(at + 16, count * 8);
        const Fields fields(raw);
        std::vector<Entry> entries;
        entries.reserve(count);
        for (quint64 i = 0; i < count; ++i)
            entries.push_back({fields.u32(i * 8), fields.u32(i * 8 + 4)});
        return entries;
    }

    Entry firstEntry(quint32 offset)
    {
        const std::vector<Entry> entries = directory(offset);
        if (entries.empty())
            throw NoBlock{};
        return entries.front();
    }

    // Bytes at a virtual address; they must lie in the file data of one section.
    QByteArray readRva(quint64 rva, quint64 length)
    {
        for (const PeSection &s : m_sections) {
            // A section matches if the RVA falls within the larger of its virtual and raw sizes,
            // so a section whose VirtualSize is zero still matches.
            const quint64 span = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span)
                continue;
            const quint64 inSection = rva - s.virtualAddress;
            // The bytes must lie in the section's raw data. For example, with rawSize 0x200, an
            // RVA 0x100 into the section allows at most 0x100 bytes. An RVA in the zero-filled
            // virtual tail throws instead of trying later sections.
            if (inSection > s.rawSize || s.rawSize - inSection < length)
                throw NoBlock{};
            return m_file.read(s.rawOffset + inSection, length);
        }
        throw NoBlock{};
    }

    FileReader &m_file;
    quint32 m_resourceRva = 0;
    std::vector<PeSection> m_sections;
};

// --- ELF: the section ".vsversion" ---------------------------------------------------------

QByteArray elfVersionBlock(FileReader &file)
{
    const QByteArray ident = file.read(0, 16);
    // In e_ident, byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 is the data encoding
    // (1 for little-endian, 2 for big-endian).
    const char elfClass = ident.at(4);
    const char byteOrder = ident.at(5);
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        throw NoBlock{};
    const bool is64 = elfClass == 2;
    const bool bigEndian = byteOrder == 2;

    const QByteArray header = file.read(0, is64 ? 64 : 52);
    const Fields h(header, bigEndian);
    // e_shoff, e_shentsize, e_shnum and e_shstrndx sit at different offsets in the 32-bit and
    // 64-bit headers.
    const quint64 tableOffset = is64 ? h.u64(0x28) : h.u32(0x20);
    const quint64 entrySize = h.u16(is64 ? 0x3A : 0x2E);
    quint64 count = h.u16(is64 ? 0x3C : 0x30);
    quint64 namesIndex = h.u16(is64 ? 0x3E : 0x32);
    // Entries larger than the standard section header are allowed; every lookup steps by
    // entrySize, not by the standard size.
    if (tableOffset == 0 || entrySize < (is64 ? 64u : 40u))
        throw NoBlock{};

    struct Section
    {
        quint32 name;
        quint32 type;
        quint64 offset;
        quint64 size;
        quint32 link;
    };
    // Reads sh_name, sh_type, sh_offset, sh_size and sh_link at their class-specific offsets.
    auto sectionAt = [&](const QByteArray &bytes, quint64 at) -> Section {
        const Fields s(bytes, bigEndian);
        if (is64)
            return {s.u32(at), s.u32(at + 4), s.u64(at + 24), s.u64(at + 32), s.u32(at + 40)};
        return {s.u32(at), s.u32(at + 4), s.u32(at + 16), s.u32(at + 20), s.u32(at + 24)};
    };

    // Many sections: the real count and name table index live in section 0.
    constexpr quint64 kExtendedIndex = 0xFFFF;
    if (count == 0 || namesIndex == kExtendedIndex) {
        const Section first = sectionAt(file.read(tableOffset, entrySize), 0);
        // Per the ELF format, a zero e_shnum means the count is in section 0's sh_size, and index
        // 0xFFFF means the name table index is in its sh_link.
        if (count == 0)
            count = first.size;
        if (namesIndex == kExtendedIndex)
            namesIndex = first.link;
    }
    constexpr quint64 kMaxTableSize = 16 * 1024 * 1024;
    // The table is capped at 16 MiB, and dividing instead of multiplying avoids overflow. The name
    // table index must also name an entry of the table.
    if (count == 0 || count > kMaxTableSize / entrySize || namesIndex >= count)
        throw NoBlock{};
    const QByteArray table = file.read(tableOffset, count * entrySize);

    // SHT_NOBITS sections occupy no bytes in the file, so their offset points at nothing to read.
    constexpr quint32 kNoBits = 8;
    const Section names = sectionAt(table, namesIndex * entrySize);
    if (names.type == kNoBits)
        throw NoBlock{};
    // Legitimate name tables are tiny; a longer one is only read as far as this.
    constexpr quint64 kMaxNamesSize = 1024 * 1024;
    const QByteArray nameTable = file.read(names.offset, std::min(names.size, kMaxNamesSize));

    // The terminating zero is part of the match, so a longer name that only starts with
    // ".vsversion" is not taken.
    const QByteArray wanted(".vsversion\0", 11);
    for (quint64 i = 0; i < count; ++i) {
        const Section s = sectionAt(table, i * entrySize);
        // A name offset beyond the table read so far is skipped, which also keeps sliced() within
        // bounds.
        if (s.type == kNoBits || s.name >= quint64(nameTable.size()))
            continue;
        if (QByteArrayView(nameTable).sliced(s.name).startsWith(wanted))
            return file.read(s.offset, std::min(s.size, kMaxBlockSize));
    }
    throw NoBlock{};
}

// --- VS_VERSIONINFO ------------------------------------------------------------------------

constexpr quint64 alignTo32Bits(quint64 at)
{
    // Rounds up to a multiple of 4; for example, 13 becomes 16 and 16 stays 16.
    return (at + 3) & ~quint64(3);
}

// One node of the block: its key, where its value lies, where its children start and where it ends.
struct Node
{
    // Key text without its terminating zero.
    QString key;
    // The raw wValueLength, in UTF-16 units for text nodes and in bytes otherwise.
    quint16 valueLength = 0;
    quint64 valueAt = 0;
    // The value's length in bytes, clamped so that valueAt + valueBytes never passes end.
    quint64 valueBytes = 0;
    quint64 childrenAt = 0;
    // at + wLength; children are only searched before it.
    quint64 end = 0;
};

class VersionBlock
{
public:
    // The root node must span the whole buffer and carry the key VS_VERSION_INFO; otherwise the
    // bytes found are not treated as a block.
    explicit VersionBlock(const QByteArray &bytes) : m_size(quint64(bytes.size())), m_fields(bytes)
    {
        const std::optional<Node> root = nodeAt(0, m_size);
        if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
            throw NoBlock{};
        m_root = *root;
    }

    const Node &root() const { return m_root; }

    // The first child with this key; keys compare without regard to case.
    std::optional<Node> child(const Node &parent, QLatin1String key) const
    {
        quint64 at = parent.childrenAt;
        // Fewer than 6 bytes left can only be padding, since a node header alone is 6 bytes.
        while (at < parent.end && parent.end - at >= 6) {
            std::optional<Node> node = nodeAt(at, parent.end);
            if (!node)
                break;
            if (node->key.compare(key, Qt::CaseInsensitive) == 0)
                return node;
            at = alignTo32Bits(node->end); // end > at: every node is at least its 6-byte header
        }
        return std::nullopt;
    }

    // The text value of a String node, up to its terminating zero.
    QString text(const Node &node) const
    {
        // A node that declares no value gives empty text even if bytes follow its key.
        if (node.valueLength == 0)
            return {};
        QString result;
        // Some compilers count wValueLength in bytes, so the text is read to its zero or the node's end.
        for (quint64 at = node.valueAt; at + 2 <= node.end; at += 2) {
            const quint16 unit = m_fields.u16(at);
            if (unit == 0)
                break;
            result.append(QChar(unit));
        }
        return result;
    }

    quint32 u32(quint64 at) const { return m_fields.u32(at); }
    quint16 u16(quint64 at) const { return m_fields.u16(at); }

private:
    // The header is wLength, wValueLength and wType, each 16 bits. limit is the parent's end, so a
    // child can never reach past its parent.
    std::optional<Node> nodeAt(quint64 at, quint64 limit) const
    {
        if (at > limit || limit - at < 6)
            return std::nullopt;
        const quint16 length = m_fields.u16(at);
        if (length < 6 || length > limit - at)
            return std::nullopt;

        Node node;
        node.end = at + length;
        node.valueLength = m_fields.u16(at + 2);
        const quint16 type = m_fields.u16(at + 4);

        // The key is UTF-16 and zero-terminated, and it must end inside the node.
        quint64 keyEnd = at + 6;
        for (;; keyEnd += 2) {
            if (keyEnd + 2 > node.end)
                return std::nullopt; // key without its terminating zero
            const quint16 unit = m_fields.u16(keyEnd);
            if (unit == 0)
                break;
            node.key.append(QChar(unit));
        }

        // The value starts at the next 32-bit boundary after the key's zero but never after the
        // node's end.
        node.valueAt = std::min(alignTo32Bits(keyEnd + 2), node.end);
        // wType 1 marks text, counted in UTF-16 units. For example, a valueLength of 5 means 10
        // bytes.
        const quint64 declared = type == 1 ? quint64(node.valueLength) * 2 : node.valueLength;
        node.valueBytes = std::min(declared, node.end - node.valueAt);
        // Children begin at the next 32-bit boundary after the value.
        node.childrenAt = alignTo32Bits(node.valueAt + node.valueBytes);
        return node;
    }

    quint64 m_size;
    Fields m_fields;
    Node m_root;
};

QString noBlockMessage(const QString &path)
{
    return QStringLiteral("The file %1 has no version information.").arg(displayName(path));
}

VersionBlock readVersionBlock(const QString &path)
{
    // The FileReader is created outside the try, so an open failure stays a "cannot be read"
    // error.
    FileReader file(path);
    try {
        const QByteArray magic = file.read(0, 4);
        // "MZ" starts a PE file and 0x7F "ELF" starts an ELF file. Any other start falls through
        // to the no-version-information error.
        if (magic.startsWith("MZ"))
            return VersionBlock(PeImage(file).versionBlock());
        if (magic == QByteArray("\x7F"
                                "ELF"))
            return VersionBlock(elfVersionBlock(file));
    } catch (const NoBlock &) {
    }
    fail(noBlockMessage(path));
}

// A key paired with a pointer to member, so stringsOf can fill every field in one loop.
struct Field
{
    QLatin1String key;
    QString TEXEVersionData::*member;
};

// child() compares keys case-insensitively, so a key spelled "OriginalFilename" in the file also
// matches here.
const Field kFields[] = {
    {QLatin1String("CompanyName"), &TEXEVersionData::CompanyName},
    {QLatin1String("FileDescription"), &TEXEVersionData::FileDescription},
    {QLatin1String("FileVersion"), &TEXEVersionData::FileVersion},
    {QLatin1String("InternalName"), &TEXEVersionData::InternalName},
    {QLatin1String("LegalCopyright"), &TEXEVersionData::LegalCopyright},
    {QLatin1String("LegalTrademarks"), &TEXEVersionData::LegalTrademarks},
    {QLatin1String("OriginalFileName"), &TEXEVersionData::OriginalFileName},
    {QLatin1String("ProductName"), &TEXEVersionData::ProductName},
    {QLatin1String("ProductVersion"), &TEXEVersionData::ProductVersion},
    {QLatin1String("Comments"), &TEXEVersionData::Comments},
    {QLatin1String("PrivateBuild"), &TEXEVersionData::PrivateBuild},
    {QLatin1String("SpecialBuild"), &TEXEVersionData::SpecialBuild},
};

TEXEVersionData stringsOf(const VersionBlock &block, const QString &path)
{
    const Node &root = block.root();

    // The first translation names the string table: language, then code page, as eight hex digits.
    const std::optional<Node> varInfo = block.child(root, QLatin1String("VarFileInfo"));
    const std::optional<Node> translation =
        varInfo ? block.child(*varInfo, QLatin1String("Translation")) : std::nullopt;
    // A missing translation is its own VersionInfoError, not the generic no-block message.
    if (!translation || translation->valueBytes < 4)
        fail(QStringLiteral("The version information of the file %1 has no translation.")
                 .arg(displayName(path)));
    const quint16 language = block.u16(translation->valueAt);
    const quint16 codePage = block.u16(translation->valueAt + 2);
    // Each value is four uppercase hex digits. For example, language 0x0409 and code page 0x04B0
    // give the table key "040904B0".
    const QByteArray tableKey = QStringLiteral("%1%2")
                                    .arg(language, 4, 16, QLatin1Char('0'))
                                    .arg(codePage, 4, 16, QLatin1Char('0'))
                                    .toUpper()
                                    .toLatin1();

    TEXEVersionData data;
    const std::optional<Node> stringInfo = block.child(root, QLatin1String("StringFileInfo"));
    const std::optional<Node> table =
        stringInfo ? block.child(*stringInfo, QLatin1String(tableKey)) : std::nullopt;
    if (!table)
        return data; // every lookup fails, so every field stays empty
    for (const Field &field : kFields) {
        if (const std::optional<Node> string = block.child(*table, field.key))
            data.*field.member = block.text(*string);
    }
    return data;
}

FixedFileVersion fixedVersionOf(const VersionBlock &block, const QString &path)
{
    const Node &root = block.root();
    if (root.valueBytes < kFixedFileInfoSize || block.u32(root.valueAt) != kFixedFileInfoSignature)
        fail(QStringLiteral("The version information of the file %1 has no fixed file version.")
                 .arg(displayName(path)));
    // After the signature and the struct version come dwFileVersionMS and dwFileVersionLS. For
    // example, ms 0x00020003 and ls 0x00040005 give 2.3.4.5.
    const quint32 ms = block.u32(root.valueAt + 8);
    const quint32 ls = block.u32(root.valueAt + 12);
    return {quint16(ms >> 16), quint16(ms & 0xFFFF), quint16(ls >> 16), quint16(ls & 0xFFFF)};
}

} // namespace

TEXEVersionData GetEXEVersionData(const QString &path)
{
    // Any failure to find or parse the block has already been raised as VersionInfoError by
    // readVersionBlock.
    const VersionBlock block = readVersionBlock(path);
    try {
        return stringsOf(block, path);
    } catch (const NoBlock &) {
        fail(noBlockMessage(path)); // the walk checks its bounds first; this is the last line of defence
    }
}

FixedFileVersion GetFixedFileVersion(const QString &path)
{
    const VersionBlock block = readVersionBlock(path);
    try {
        return fixedVersionOf(block, path);
    } catch (const NoBlock &) {
        fail(noBlockMessage(path));
    }
}

VersionInfo ReadVersionInfo(const QString &path)
{
    const VersionBlock block = readVersionBlock(path);
    try {
        // The strings are read first, so a file that both functions would reject fails with the
        // strings error, as GetEXEVersionData would.
        TEXEVersionData strings = stringsOf(block, path);
        return {std::move(strings), fixedVersionOf(block, path)};
    } catch (const NoBlock &) {
        fail(noBlockMessage(path));
    }
}
