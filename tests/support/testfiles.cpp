/*
 * File helpers for tests built on QFile; each reports any failure as a null array or false instead
 * of throwing.
 */
#include "support/testfiles.h"

#include <QFile>

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool WriteExecutableFile(const QString &path, const QByteArray &bytes)
{
    return WriteFileBytes(path, bytes) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool MakeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    // Resizing the empty file extends it without writing any data, so its whole length stays a
    // hole.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
