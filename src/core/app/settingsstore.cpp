#include "app/settingsstore.h"

#include "app/settingkeys.h"
#include "platform/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Long enough for the desktop to ask the user to unlock the keyring.
constexpr auto ProbeTimeout = 30s;
constexpr auto ReadTimeout = 10s;
constexpr auto FlushTimeout = 5s;

const QString SecretStoreFailure = QStringLiteral("Unable to write to the system's secret store");

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isSecret(const QString &key)
{
    const SettingKey *setting = FindSetting(key);
    return setting && setting->secret;
}

} // namespace

SettingsStore::SettingsStore(const QString &dataFolder, const QString &serviceName, QObject *parent)
    : QObject(parent), m_file(QDir(dataFolder).filePath(QStringLiteral("settings.ini")))
{
    const QString scope = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    auto *secrets = new SecretStore(serviceName, scope, this);
    if (!secrets->probe(ProbeTimeout)) {
        delete secrets;
        return;
    }
    m_secrets = secrets;
    connect(m_secrets, &SecretStore::written, this, &SettingsStore::keyStored);
    connect(m_secrets, &SecretStore::writeFailed, this, [this] { Q_EMIT writeFailed(SecretStoreFailure); });
}

bool SettingsStore::keepsKeysInSecretStore() const
{
    return m_secrets != nullptr;
}

QList<std::pair<QString, QString>> SettingsStore::load()
{
    const QStringList inFile = m_file.keys(SettingsSection);
    const auto isInFile = [&inFile](const QString &key) { return inFile.contains(key, Qt::CaseInsensitive); };

    QHash<QString, QString> secrets;
    if (m_secrets) {
        QStringList wanted;
        for (const SettingKey &setting : RememberedSettings()) {
            if (setting.secret && !isInFile(setting.name))
                wanted.append(setting.name);
        }
        secrets = m_secrets->read(wanted, ReadTimeout);
    }

    QList<std::pair<QString, QString>> values;
    for (const SettingKey &setting : RememberedSettings()) {
        const QString &key = setting.name;
        if (isInFile(key)) {
            const QString value = m_file.readString(SettingsSection, key);
            if (setting.secret && m_secrets)
                moveToSecretStore(key, value);
            values.append({key, value});
        } else if (secrets.contains(key)) {
            values.append({key, secrets.value(key)});
        }
    }

    const bool keysInFile = std::any_of(
        RememberedSettings().cbegin(), RememberedSettings().cend(), [this](const SettingKey &setting) {
            return setting.secret && m_file.hasKey(SettingsSection, setting.name);
        });
    if (keysInFile)
        restrictToOwner(); // a failure here shows again on the next key written
    return values;
}

void SettingsStore::moveToSecretStore(const QString &key, const QString &value)
{
    if (!m_secrets->writeNow(key, value, ReadTimeout))
        return; // stays in the file; tried again at the next start
    try {
        m_file.removeKey(SettingsSection, key);
    } catch (const IniWriteError &) {
        // The file keeps its copy for now; the next change of this key or the next start removes it.
    }
}

void SettingsStore::write(const QString &key, const QString &value)
{
    if (isSecret(key)) {
        if (m_secrets) {
            m_secrets->write(key, value);
            return;
        }
        // The key must never land in a file that others can read.
        if (!restrictToOwner())
            throw IniWriteError(m_file.path());
    }
    m_file.writeString(SettingsSection, key, value);
}

void SettingsStore::flush()
{
    SecretStore::flush(FlushTimeout);
}

void SettingsStore::keyStored(const QString &key)
{
    // A copy that an earlier move could not take out of the file goes now.
    try {
        if (m_file.hasKey(SettingsSection, key))
            m_file.removeKey(SettingsSection, key);
    } catch (const IniWriteError &error) {
        Q_EMIT writeFailed(QString::fromUtf8(error.what()));
    }
}

bool SettingsStore::restrictToOwner()
{
    QFile file(m_file.path());
    if (!file.exists())
        return true; // a new file is made for its owner only
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!(file.permissions() & others))
        return true;
    return file.setPermissions(OwnerOnly);
}
