#pragma once

#include <QString>

// Makes a folder read-only for everyone, root included, by bind-mounting it read-only
// over itself; undone when the object goes. Tests run as root, so permission bits do not do.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when this machine refuses the mount; the reason says why.
    bool isReadOnly() const { return m_mounted; }
    QString reason() const { return m_reason; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};
