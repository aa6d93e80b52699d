/*
 * Works out where the application runs, what it is called and where it keeps its data.
 * ReadAppIdentity reads the names and version from the executable's version block, then calls
 * ChooseDataFolder. ChooseDataFolder takes the executable's folder when IsFolderWritable's probe
 * succeeds there, else a per-user folder under the config location. ShippedFilePath separately
 * locates files that come with the program. A data folder handed back always ends in '/'.
 */
#include "app/identity.h"

#include "platform/versioninfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString withTrailingSlash(const QString &folder)
{
    // Gives exactly one trailing '/': "a" and "a/" both become "a/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

AppLocations AppLocations::forThisProcess()
{
    return {QCoreApplication::applicationFilePath(), QCoreApplication::applicationDirPath(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

bool IsFolderWritable(const QString &folder)
{
    // NewOnly fails when a probe is already there, so an old leftover never counts as success.
    QFile probe(withTrailingSlash(folder) + QStringLiteral("chk.tmp"));
    // With NewOnly, the open fails both for a folder the process cannot write into and for a probe
    // file that already exists.
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString ChooseDataFolder(const QString &executableFolder, const QString &userConfigFolder,
                         const QString &companyName, const QString &productName)
{
    if (IsFolderWritable(executableFolder))
        return withTrailingSlash(executableFolder);

    // For example, config "/home/u/.config" with company "A" and product "B" gives
    // "/home/u/.config/A/B", and the returned path ends in '/'.
    const QString perUser =
        withTrailingSlash(userConfigFolder) + companyName + QLatin1Char('/') + productName;
    // A failure shows up later, when the settings are written.
    QDir().mkpath(perUser);
    return perUser + QLatin1Char('/');
}

QString ShippedFilePath(const QString &executableFolder, const QString &name)
{
    const QDir executableDir(executableFolder);
    const QString beside = executableDir.filePath(name);
    // The copy beside the executable wins even when an installed copy exists too.
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed =
        QDir::cleanPath(executableDir.filePath(QStringLiteral("../share/voxtrel/") + name));
    return QFileInfo::exists(installed) ? installed : beside;
}

AppIdentity ReadAppIdentity(const AppLocations &locations)
{
    // The read comes first, so an executable without a version block throws before any data folder
    // is probed or created.
    const VersionInfo info = ReadVersionInfo(locations.executablePath);
    const TEXEVersionData &block = info.strings;
    const FixedFileVersion &version = info.fixed;

    AppIdentity identity;
    identity.companyName = block.CompanyName;
    identity.productName = block.ProductName;
    identity.caption = block.CompanyName + QStringLiteral(" - ") + block.ProductName;
    identity.versionText = QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
    // The per-user folder is built from the company and product names just read, so the folder is
    // chosen last.
    identity.dataFolder = ChooseDataFolder(locations.executableFolder, locations.userConfigFolder,
                                           identity.companyName, identity.productName);
    identity.executablePath = locations.executablePath;
    identity.executableFolder = locations.executableFolder;
    return identity;
}
