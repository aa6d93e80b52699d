#include "media/filenames.h"

#include <QFileInfo>

QString UniqueFileName(const QString &path)
{
    // The extension starts at the last dot of the file name itself, never inside the folder part.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        dot = path.size();
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);

    QString candidate = path;
    for (qint64 n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
    return candidate;
}

qint64 FileSizeBySearch(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return -1;
    if (entry.isDir())
        return 0;
    return entry.size();
}
