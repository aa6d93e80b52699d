#pragma once

#include <QString>
#include <QStringList>

// Something mounted over a folder for the life of the object. Tests run as root, where
// permission bits stop nothing: read-only folders and full disks have to be real mounts.
class FolderMount
{
public:
    // Runs `mount <arguments> <folder>`.
    FolderMount(const QString &folder, const QStringList &arguments);
    ~FolderMount();
    FolderMount(const FolderMount &) = delete;
    FolderMount &operator=(const FolderMount &) = delete;

    // False when this machine refused the mount (or it was undone); the reason says why.
    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Applies new options to the mount in place; when they are refused, the mount is undone.
    bool remount(const QString &options);
    // Undoes the mount before the object goes; false while the folder is still mounted.
    bool unmount();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// A tmpfs of a few KiB over a folder, hiding what it held: a disk that fills up.
class TinyDisk : public FolderMount
{
public:
    explicit TinyDisk(const QString &folder, int kibibytes = 16);
};
