#pragma once

#include "platform/inifile.h"

#include <QHash>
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
// Nothing here waits for the secret store. Once askSecretStore() is called it is asked in the
// background whether it takes keys; until it answers, keys written are held here. When it answers yes, they
// go to it, keys still found in the file move into it, and the keys it holds arrive (keysArrived()); when it
// answers no, or has not answered by the time the window goes (flush()), they stay in the file under their
// own names, and the file is then kept readable by its owner only.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    enum class SecretStoreState
    {
        Unknown,   // not asked yet, or no answer yet (a locked keyring may be asking to be unlocked)
        Available, // keys go to the secret store
        Absent,    // keys stay in the file
    };

    // serviceName names the entries in the secret store; they are scoped by the data folder, so
    // two installations never share a key.
    SettingsStore(const QString &dataFolder, const QString &serviceName, QObject *parent = nullptr);

    // Starts asking the secret store; later calls do nothing. Loading its library and talking
    // to it costs time that the window's first frame should not wait for.
    void askSecretStore();

    QString filePath() const { return m_file.path(); }
    SecretStoreState secretStoreState() const { return m_state; }
    bool keepsKeysInSecretStore() const { return m_state == SecretStoreState::Available; }
    // The store has answered, and the keys it holds have arrived.
    bool isSettled() const { return m_settled; }

    // The remembered keys (RememberedSettings()) that have a value in the file, in load order,
    // each with its value. Keys that are absent are left out; keys kept in the secret store
    // arrive later through keysArrived(). Never writes.
    QList<std::pair<QString, QString>> load();

    // Stores one value. A secret key goes to the secret store in the background, or waits here
    // while the store has not answered. Throws IniWriteError when the file refuses the write.
    void write(const QString &key, const QString &value);

    // Before the window goes: keys still waiting for a silent store go to the file, and
    // background writes are waited for, a bounded time.
    void flush();

Q_SIGNALS:
    // A write that failed after write() had returned; the message names the place.
    void writeFailed(const QString &message);
    // The store has not answered within a moment, as a locked keyring asking to be unlocked.
    void waitingForSecretStore();
    void secretStoreAnswered(bool available);
    // Keys read from the secret store, in load order; keys written meanwhile are left out.
    void keysArrived(const QList<std::pair<QString, QString>> &keys);

private:
    void secretStoreProbed(bool available);
    void keysRead(const QHash<QString, QString> &found);
    void writeToFile(const QString &key, const QString &value);
    void keyStored(const QString &key);
    bool restrictToOwner();

    IniFile m_file;
    SecretStore *m_secrets = nullptr;
    SecretStoreState m_state = SecretStoreState::Unknown;
    QHash<QString, QString> m_waitingKeys; // written before the store answered
    QStringList m_writtenKeys;             // secret keys written in this run
    bool m_settled = false;
    bool m_asked = false;
};
