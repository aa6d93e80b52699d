#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

// Secrets kept in the desktop's secret store (the Secret Service on Linux, the
// platform's keychain elsewhere), one entry per name. Entries are scoped: the same
// name under two scopes (two data folders) are two entries.
//
// Values never leave this class except through read(): no log, no error text.
class SecretStore : public QObject
{
    Q_OBJECT

public:
    SecretStore(QString service, QString scope, QObject *parent = nullptr);

    // Tries once, in the background, whether an entry can be written (and removes the trial
    // entry); probed() tells. A store that reads but refuses writes (a locked keyring without a
    // prompter) is no store for us. A locked keyring that asks to be unlocked answers when the
    // user has answered. The answer is kept: isAvailable() repeats it.
    void probeInBackground();
    bool isAvailable() const { return m_available; }

    // Reads the entries in the background; readDone() gives those found among names (names
    // without an entry are left out). Background writes still pending in the process are
    // finished first, so a value just written is what comes back.
    void readInBackground(const QStringList &names);

    // Stores value in the background and returns at once. While a write of the same
    // entry runs, newer values wait and only the latest is written after it, so a burst
    // of changes costs two writes and the last value always wins. An empty value
    // removes the entry. Reports through written() or writeFailed().
    void write(const QString &name, const QString &value);

    // Waits until no background write of this process is left, at most timeout.
    // True when everything was stored or refused, false when time ran out.
    static bool flush(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void probed(bool available);
    void readDone(const QHash<QString, QString> &found);
    void written(const QString &name);
    void writeFailed(const QString &name);

private:
    QString entryKey(const QString &name) const;

    QString m_service;
    QString m_scope;
    bool m_available = false;
    bool m_probeAnswered = false;
};
