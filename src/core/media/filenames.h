#pragma once

#include <QString>

// The path itself when nothing exists there, else the first of "name (2).ext", "name (3).ext", ...
// that is free. Numbering always starts from the given name. A folder, or a link to something that
// exists, takes a name too; a dangling link does not.
QString UniqueFileName(const QString &path);

// The size in bytes recorded for the entry at the path (hidden files count like any other), 0 for a
// folder, -1 when there is no entry.
qint64 FileSizeBySearch(const QString &path);
