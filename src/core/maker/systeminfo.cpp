/*
 * Gathers the system description and the machine identifier that the update check sends.
 * GetOsDescription reads the first os-release file that opens and the kernel's release, then
 * formats them with FormatOsDescription. GetMachineGuid reads and checks the machine id file, then
 * passes the id to MachineGuidFromId, which hashes it into UUID text.
 */
#include "maker/systeminfo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>

namespace {

// Names this application, so that its identifier differs from every other application's.
constexpr char ApplicationId[] = "9c4f2e7a1b3d4860a5e7c2d9f1b8e346";

QString unquoted(QByteArray value)
{
    value = value.trimmed();
    // Strips one matching pair of quotes, single or double; an unmatched quote stays. For example,
    // "Debian GNU/Linux 12" in double quotes yields the text without them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    // Only \" is unescaped; any other backslash sequence stays as written.
    return QString::fromUtf8(value).replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

} // namespace

QString FormatOsDescription(const QString &systemName, int major, int minor, int build, bool is64Bit)
{
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5)")
        .arg(systemName)
        .arg(major)
        .arg(minor)
        .arg(build)
        .arg(is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

QString PrettyNameFromOsRelease(const QByteArray &osRelease)
{
    QString name;
    for (const QByteArray &line : osRelease.split('\n')) {
        // The first PRETTY_NAME returns at once, wherever it appears. When no PRETTY_NAME line
        // exists, the last NAME line seen is used. The offsets 12 and 5 are the lengths of the two
        // keys with their '='.
        if (line.startsWith("PRETTY_NAME="))
            return unquoted(line.mid(12));
        if (line.startsWith("NAME="))
            name = unquoted(line.mid(5));
    }
    // Empty input, or a NAME whose value is empty, gives "Linux".
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString GetOsDescription()
{
    QByteArray osRelease;
    // The first file that opens is used, even an empty one, and at most 64 KiB of it is read.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            osRelease = file.read(64 * 1024);
            break;
        }
    }
    // "6.1.0-18-amd64": the first three numbers
    const QStringList parts =
        QSysInfo::kernelVersion().split(QLatin1Char('-')).value(0).split(QLatin1Char('.'));
    // A missing part reads as an empty string, and toInt turns that into 0. For example, "6.1"
    // gives build 0.
    const auto number = [&](int i) { return parts.value(i).toInt(); };
    // Any architecture name containing "64", such as "x86_64" or "arm64", counts as 64-bit.
    const bool is64Bit = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
    return FormatOsDescription(PrettyNameFromOsRelease(osRelease), number(0), number(1), number(2), is64Bit);
}

QString MachineGuidFromId(const QByteArray &machineId)
{
    // As systemd derives an application-specific id: HMAC-SHA256 keyed with the machine id over
    // the application's id, cut to 128 bits and marked as a random (version 4) UUID.
    QByteArray digest =
        QMessageAuthenticationCode::hash(QByteArray::fromHex(ApplicationId), QByteArray::fromHex(machineId),
                                         QCryptographicHash::Sha256)
            .left(16);
    // Keeps the low nibble of byte 6 under version 4, and the low six bits of byte 8 under the
    // variant bits 10.
    digest[6] = char((digest[6] & 0x0F) | 0x40);
    digest[8] = char((digest[8] & 0x3F) | 0x80);
    // fromRfc4122 reads the 16 bytes in network order. The text is lower-case hexadecimal with
    // dashes and no braces.
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces);
}

QString GetMachineGuid(const QString &machineIdFile)
{
    QFile file(machineIdFile);
    // A missing or unreadable file means the machine has no id: the result is empty and nothing is
    // thrown.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // trimmed drops the line break the file normally ends with, so that break doesn't spoil the
    // 32-digit check.
    const QByteArray id = file.read(4096).trimmed();
    if (id.isEmpty())
        return {};
    const bool wellFormed =
        id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    if (!wellFormed)
        throw MachineGuidError("The machine id is not 32 hexadecimal digits");
    return MachineGuidFromId(id.toLower());
}
