#pragma once

#include "support/foldermount.h"

// Makes a folder read-only for everyone, root included, by bind-mounting it read-only over
// itself: what it holds stays readable, nothing can be added, changed or removed. Undone when
// the object goes, or earlier with unmount().
class ReadOnlyFolder : public FolderMount
{
public:
    explicit ReadOnlyFolder(const QString &folder);

    // False when this machine refuses the mount; reason() says why.
    bool isReadOnly() const { return m_readOnly && isMounted(); }

private:
    bool m_readOnly = false;
};
