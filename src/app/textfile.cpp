#include "app/textfile.h"

#include <QDir>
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

TextFileError::TextFileError(const QString &path, const QString &reason)
    : std::runtime_error(
          QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason).toStdString())
{
}

void SaveUtf8TextWithBom(const QString &path, const QString &text)
{
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TextFileError(path, file.errorString());
    // A full disk may only show at the flush or the sync; commit() would rename the
    // short file over the old one regardless, so both are checked first. The system's
    // own reason says more than the device's "Unknown error".
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
        const QString reason = errno != 0 ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        throw TextFileError(path, reason);
    }
    if (!file.commit())
        throw TextFileError(path, file.errorString());
}

QStringList TextLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString JoinLinesWithCrLf(const QStringList &lines)
{
    QString joined;
    for (const QString &line : lines)
        joined += line + QLatin1String("\r\n");
    return joined;
}
