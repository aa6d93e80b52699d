#include "support/readonlyfolder.h"

// The bind comes first: options given with it are not applied to the bind everywhere.
ReadOnlyFolder::ReadOnlyFolder(const QString &folder)
    : FolderMount(folder, {QStringLiteral("--bind"), folder})
{
    m_readOnly = remount(QStringLiteral("remount,bind,ro"));
}
