#include "platform/atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool syncToDisk(QSaveFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

} // namespace

std::optional<QString> ReplaceFileAtomically(const QString &path, const QByteArray &bytes,
                                             std::optional<QFileDevice::Permissions> permissionsIfNew)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (isNew && permissionsIfNew)
        file.setPermissions(*permissionsIfNew);
    // A full disk may only show at the flush or the sync, and commit() would rename the short
    // file over the old one regardless: both are checked first. The system's own reason says
    // more than the device's "Unknown error".
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
        const QString reason = errno != 0 ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
