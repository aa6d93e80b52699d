#pragma once

#include <QByteArray>
#include <QString>

// The whole file, or a null QByteArray when it cannot be opened.
QByteArray ReadFileBytes(const QString &path);

// Creates or replaces the file with exactly these bytes; false unless every byte reached it.
bool WriteFileBytes(const QString &path, const QByteArray &bytes);

// WriteFileBytes, then executable for its owner: a stand-in for a tool on the search path.
bool WriteExecutableFile(const QString &path, const QByteArray &bytes);

// A file of that size that is one hole: even gibibytes take no disk space.
bool MakeSparseFile(const QString &path, qint64 size);
