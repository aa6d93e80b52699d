#pragma once

#include <QString>

// The title of the application, shown on its general error box.
inline const QString ApplicationTitle = QStringLiteral("Voxtrel");

// Values fixed at start-up and read by the rest of the application.
struct AppIdentity
{
    QString companyName;
    QString productName;
    QString caption;          // "<company> - <product>"
    QString versionText;      // "<major>.<minor>" of the fixed file version
    QString dataFolder;       // always ends with '/'
    QString executablePath;   // what a restart starts again
    QString executableFolder; // where the Languages folder lies
};

// Where the process runs: the executable and the user's config folder. Tests point these elsewhere.
struct AppLocations
{
    QString executablePath;   // whose version block names the application
    QString executableFolder; // first choice for the data folder
    QString userConfigFolder;

    static AppLocations forThisProcess();
};

// True when a probe file "chk.tmp" can be created afresh in the folder (and is removed again).
bool IsFolderWritable(const QString &folder);

// The executable's folder when writable, else <config>/<company>/<product>/, created as needed.
QString ChooseDataFolder(const QString &executableFolder, const QString &userConfigFolder,
                         const QString &companyName, const QString &productName);

// Where a file shipped with the application lies: beside the executable (a build folder or a
// portable copy), else in <prefix>/share/voxtrel/ of an installed copy. When neither exists, the
// path beside the executable, so that a message names the first place looked at.
QString ShippedFilePath(const QString &executableFolder, const QString &name);

// Reads the version block of the executable and chooses the data folder.
// Throws VersionInfoError when the executable carries no version block.
AppIdentity ReadAppIdentity(const AppLocations &locations);
