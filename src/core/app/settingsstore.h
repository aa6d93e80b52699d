#pragma once

#include "platform/inifile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <utility>

class SecretStore;

// The section of "settings.ini" that holds every remembered value.
inline const QString SettingsSection = QStringLiteral("Settings");

// The remembered values of the main window: "settings.ini" in the data folder, with
// the API keys in the system's secret store when there is one.
//
// Without a secret store the keys stay in the file under their own names, and the
// file is then kept readable by its owner only. With one, a key still found in the
// file is moved into the store and taken out of the file.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Tries the secret store once (waiting a bounded time); the answer holds for the
    // life of this object. serviceName names the entries in the secret store; they are
    // scoped by the data folder, so two installations never share a key.
    SettingsStore(const QString &dataFolder, const QString &serviceName, QObject *parent = nullptr);

    QString filePath() const { return m_file.path(); }
    bool keepsKeysInSecretStore() const;

    // The remembered keys (RememberedSettings()) that have a value, in load order, each with
    // its value. Keys that are absent are left out. Never writes, except to move plain-text keys.
    QList<std::pair<QString, QString>> load();

    // Stores one value at once. A secret key with a secret store goes there in the
    // background (see flush()). Throws IniWriteError when the file refuses the write.
    void write(const QString &key, const QString &value);

    // Waits, a bounded time, until the keys written in the background are stored.
    void flush();

Q_SIGNALS:
    // A write that failed after write() had returned; the message names the place.
    void writeFailed(const QString &message);

private:
    void moveToSecretStore(const QString &key, const QString &value);
    void keyStored(const QString &key);
    bool restrictToOwner();

    IniFile m_file;
    SecretStore *m_secrets = nullptr; // null without a secret store
};
