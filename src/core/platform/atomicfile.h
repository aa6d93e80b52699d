#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

// Replaces the file at `path` with `bytes` so that it is never seen half-written: a new file
// is written, flushed and synced, then renamed over the old one. On failure the old file is
// left as it was and the system's reason is returned; nothing is returned on success.
// A file that did not exist yet gets `permissionsIfNew` when given; an existing file keeps its own.
std::optional<QString> ReplaceFileAtomically(const QString &path, const QByteArray &bytes,
                                             std::optional<QFileDevice::Permissions> permissionsIfNew = {});
