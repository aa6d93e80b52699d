/*
 * Keeps the main window's remembered values in settings.ini, sending API keys to the system's
 * secret store when it takes them. The constructor connects the store's signals. askSecretStore
 * starts the probe, and the answer lands in secretStoreProbed. On yes, it moves keys into the
 * store and reads back the rest through keysRead; on no, it writes waiting keys to the file. write
 * routes each value by m_state, and keyStored drops the file copy once the store confirms. flush
 * is the last call before the window goes.
 */
#include "app/settingsstore.h"

#include "app/settingkeys.h"
#include "platform/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// An answer within this time is taken as immediate: no need to tell the user anything.
constexpr auto SlowAnswer = 400ms;
// The upper bound flush() passes on for waiting on background writes to the secret store.
constexpr auto FlushTimeout = 5s;

const QString SecretStoreFailure = QStringLiteral("Unable to write to the system's secret store");

// Read and write for the owner; nothing for group or others.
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
    // The scope is the cleaned absolute data folder, so "data/" and "./data" name the same
    // entries.
    const QString scope = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    m_secrets = new SecretStore(serviceName, scope, this);
    connect(m_secrets, &SecretStore::probed, this, &SettingsStore::secretStoreProbed);
    connect(m_secrets, &SecretStore::readDone, this, &SettingsStore::keysRead);
    connect(m_secrets, &SecretStore::written, this, &SettingsStore::keyStored);
    // The store's failure carries no detail, so a fixed message is sent.
    connect(m_secrets, &SecretStore::writeFailed, this, [this] { Q_EMIT writeFailed(SecretStoreFailure); });
}

void SettingsStore::askSecretStore()
{
    // exchange sets m_asked and returns its old value, so only the first call probes.
    if (std::exchange(m_asked, true))
        return;
    m_secrets->probeInBackground();
    // If the probe has answered within 400 ms nothing is shown; an answer after one second means
    // waitingForSecretStore is emitted once.
    QTimer::singleShot(SlowAnswer, this, [this] {
        if (m_state == SecretStoreState::Unknown)
            Q_EMIT waitingForSecretStore();
    });
}

QList<std::pair<QString, QString>> SettingsStore::load()
{
    QList<std::pair<QString, QString>> values;
    bool keysInFile = false;
    for (const SettingKey &setting : RememberedSettings()) {
        if (!m_file.hasKey(SettingsSection, setting.name))
            continue;
        values.append({setting.name, m_file.readString(SettingsSection, setting.name)});
        // A secret key found in the file tightens the file's permissions; its content is not
        // changed.
        keysInFile = keysInFile || setting.secret;
    }
    if (keysInFile)
        restrictToOwner(); // a failure here shows again on the next key written
    return values;
}

void SettingsStore::write(const QString &key, const QString &value)
{
    if (!isSecret(key)) {
        m_file.writeString(SettingsSection, key, value);
        return;
    }
    // Noted before routing, so a value read later from the store never overrides a key set in this
    // run.
    m_writtenKeys.append(key);
    switch (m_state) {
    case SecretStoreState::Unknown:
        // A second write of the same key before the answer replaces the first; only the latest is
        // kept.
        m_waitingKeys.insert(key, value);
        return;
    case SecretStoreState::Available:
        m_secrets->write(key, value);
        return;
    case SecretStoreState::Absent:
        writeToFile(key, value);
        return;
    }
}

void SettingsStore::writeToFile(const QString &key, const QString &value)
{
    // The key must never land in a file that others can read.
    if (!restrictToOwner())
        throw IniWriteError(m_file.path());
    m_file.writeString(SettingsSection, key, value);
}

void SettingsStore::secretStoreProbed(bool available)
{
    m_state = available ? SecretStoreState::Available : SecretStoreState::Absent;
    // Taken out first, so the waiting keys are handled exactly once, whichever the answer.
    const QHash<QString, QString> waiting = std::exchange(m_waitingKeys, {});
    if (available) {
        QStringList toRead;
        for (const SettingKey &setting : RememberedSettings()) {
            if (!setting.secret)
                continue;
            // For each secret key, a value typed in this run wins over a file copy, which wins
            // over what the store holds; only keys with neither are read back.
            if (waiting.contains(setting.name))
                m_secrets->write(setting.name, waiting.value(setting.name));
            else if (m_file.hasKey(SettingsSection, setting.name))
                m_secrets->write(setting.name, m_file.readString(SettingsSection, setting.name)); // moves in
            else
                toRead.append(setting.name);
        }
        m_secrets->readInBackground(toRead);
    } else {
        // One failing key does not stop the others; each failure goes out through writeFailed.
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            try {
                writeToFile(it.key(), it.value());
            } catch (const IniWriteError &error) {
                Q_EMIT writeFailed(QString::fromUtf8(error.what()));
            }
        }
        // With no store there is nothing to read, so the store counts as settled at once; after a
        // yes, keysRead settles it.
        m_settled = true;
    }
    Q_EMIT secretStoreAnswered(available);
}

void SettingsStore::keysRead(const QHash<QString, QString> &found)
{
    QList<std::pair<QString, QString>> keys;
    for (const SettingKey &setting : RememberedSettings()) {
        // Keys written in this run are skipped, since the user's newer value has already gone to
        // the store.
        if (found.contains(setting.name) && !m_writtenKeys.contains(setting.name))
            keys.append({setting.name, found.value(setting.name)});
    }
    m_settled = true;
    Q_EMIT keysArrived(keys);
}

void SettingsStore::flush()
{
    // Keys only wait while the state is Unknown. writeToFile's IniWriteError is not caught here,
    // so it reaches flush()'s caller.
    if (m_state == SecretStoreState::Unknown) {
        // The store never answered: the keys typed meanwhile are not lost.
        for (auto it = m_waitingKeys.cbegin(); it != m_waitingKeys.cend(); ++it)
            writeToFile(it.key(), it.value());
        m_waitingKeys.clear();
    }
    SecretStore::flush(FlushTimeout);
}

void SettingsStore::keyStored(const QString &key)
{
    // Once the store holds a key, no copy of it stays in the file.
    try {
        // Runs after each confirmed store write, including keys moved in from the file.
        if (m_file.hasKey(SettingsSection, key))
            m_file.removeKey(SettingsSection, key);
    } catch (const IniWriteError &error) {
        // A key moved in from the file without the user's doing keeps its copy quietly; it
        // goes with the next change of that key, or at the next start.
        if (m_writtenKeys.contains(key))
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
    // setPermissions is tried only when group or others hold some bit, so false means only that it
    // failed.
    if (!(file.permissions() & others))
        return true;
    return file.setPermissions(OwnerOnly);
}
