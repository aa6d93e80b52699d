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

    // Tries once whether an entry can be written (and removes the trial entry), waiting
    // at most timeout. A store that reads but refuses writes (a locked keyring without a
    // prompter) is no store for us. The answer is kept: isAvailable() repeats it.
    bool probe(std::chrono::milliseconds timeout);
    bool isAvailable() const { return m_available; }

    // The entries found among names; names without an entry are left out. Background
    // writes still pending anywhere in the process are finished first, so a value just
    // written is what comes back. Waits at most timeout in all.
    QHash<QString, QString> read(const QStringList &names, std::chrono::milliseconds timeout);

    // Stores value at once and waits for it (at most timeout); true when it is stored.
    bool writeNow(const QString &name, const QString &value, std::chrono::milliseconds timeout);

    // Stores value in the background and returns at once. While a write of the same
    // entry runs, newer values wait and only the latest is written after it, so a burst
    // of changes costs two writes and the last value always wins. An empty value
    // removes the entry. Reports through written() or writeFailed().
    void write(const QString &name, const QString &value);

    // Waits until no background write of this process is left, at most timeout.
    // True when everything was stored or refused, false when time ran out.
    static bool flush(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void written(const QString &name);
    void writeFailed(const QString &name);

private:
    QString entryKey(const QString &name) const;

    QString m_service;
    QString m_scope;
    bool m_available = false;
};
