#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// What the update check tells the maker's service about the machine.

// "<system name> (Version <major>.<minor>, Build <build>, <64|32>-bit Edition)"
QString FormatOsDescription(const QString &systemName, int major, int minor, int build, bool is64Bit);

// The running system: on Linux the distribution's pretty name and the kernel's release
// (6.1.0-18-amd64 reads as version 6.1, build 0).
QString GetOsDescription();

// The distribution's name from the text of an os-release file: PRETTY_NAME, else NAME, else "Linux".
QString PrettyNameFromOsRelease(const QByteArray &osRelease);

class MachineGuidError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// This application's identifier for the machine, shown as a GUID. It is derived from the
// machine id by a keyed hash, so the service never sees the machine id itself and other
// applications cannot link theirs to it. Empty when the machine has no id; throws
// MachineGuidError when the file holds something that is not a machine id.
QString GetMachineGuid(const QString &machineIdFile = QStringLiteral("/etc/machine-id"));

// The identifier for a machine id of 32 hexadecimal digits.
QString MachineGuidFromId(const QByteArray &machineId);
