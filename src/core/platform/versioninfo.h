#pragma once

#include <QString>
#include <stdexcept>

// The twelve strings of a version block's string table, empty where the block has none.
struct TEXEVersionData
{
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// The fixed file version (VS_FIXEDFILEINFO dwFileVersionMS/LS) as four numbers.
struct FixedFileVersion
{
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;
};

class VersionInfoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the version block of a Windows PE file or of one of our own Linux executables.
// Throws VersionInfoError when the file has no readable block.
TEXEVersionData GetEXEVersionData(const QString &path);
FixedFileVersion GetFixedFileVersion(const QString &path);

// Both of the above from one reading of the file, failing as the first of them would.
struct VersionInfo
{
    TEXEVersionData strings;
    FixedFileVersion fixed;
};
VersionInfo ReadVersionInfo(const QString &path);
