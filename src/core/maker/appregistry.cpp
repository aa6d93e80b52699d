/*
 * Wraps one QSettings store for the application's values, opened at a path that pathFor builds for
 * each platform. Every value is kept under the Settings group as a string, and integers go through
 * their decimal text.
 */
#include "maker/appregistry.h"

#include <QDir>
#include <QSettings>

namespace {

QString valueKey(const QString &name)
{
    return QStringLiteral("Settings/") + name;
}

} // namespace

AppRegistry::AppRegistry(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::NativeFormat))
{
}

AppRegistry::~AppRegistry() = default;

QString AppRegistry::pathFor(const QString &userConfigFolder, const QString &companyName,
                             const QString &productName)
{
#ifdef Q_OS_WIN
    // The registry key needs no folder.
    Q_UNUSED(userConfigFolder);
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\") + companyName + QLatin1Char('\\') + productName;
#else
    return QDir(userConfigFolder)
        .filePath(companyName + QLatin1Char('/') + productName + QStringLiteral(".conf"));
#endif
}

bool AppRegistry::isOpen() const
{
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

QString AppRegistry::readString(const QString &name) const
{
    return m_settings->value(valueKey(name)).toString();
}

int AppRegistry::readInteger(const QString &name, int defaultValue) const
{
    bool ok = false;
    // The text is trimmed, so " 42 " reads as 42, while "4.2" or a missing value gives the
    // default.
    const int value = readString(name).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool AppRegistry::writeString(const QString &name, const QString &value)
{
    m_settings->setValue(valueKey(name), value);
    // Synced at once so that the status reflects whether this write reached storage.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool AppRegistry::writeInteger(const QString &name, int value)
{
    return writeString(name, QString::number(value));
}
