/*
 * Mounts something over a folder by running the system mount tool, and undoes it with umount when
 * asked or on destruction. m_mounted records whether the mount still stands. Failures are not
 * thrown: the constructor and remount store the tool's output in m_reason for the test to report.
 * TinyDisk only supplies tmpfs arguments with a size limit.
 */
#include "support/foldermount.h"

#include <QProcess>

namespace {

// Runs a mount tool to its end; false, with what it said, unless it succeeded.
bool runTool(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    // Merged channels let one readAll capture both standard output and standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool that does not finish within 30 seconds, crashes or exits non-zero counts as refused.
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
        // Appends Qt's description when QProcess reports an error such as a failed start or a
        // timeout, cases in which the tool itself may have printed nothing.
        if (process.error() != QProcess::UnknownError)
            *output += process.errorString();
    }
    return ok;
}

} // namespace

FolderMount::FolderMount(const QString &folder, const QStringList &arguments) : m_folder(folder)
{
    // The folder goes last, after the caller's options; e.g. TinyDisk runs mount -t tmpfs -o
    // size=16k tmpfs <folder>.
    const QStringList command = arguments + QStringList{folder};
    QString output;
    m_mounted = runTool(QStringLiteral("mount"), command, &output);
    if (!m_mounted)
        m_reason = QStringLiteral("mount %1 refused: %2").arg(command.join(QLatin1Char(' ')), output);
}

FolderMount::~FolderMount()
{
    unmount();
}

bool FolderMount::remount(const QString &options)
{
    if (!m_mounted)
        return false;
    QString output;
    if (runTool(QStringLiteral("mount"), {QStringLiteral("-o"), options, m_folder}, &output))
        return true;
    // A refused remount also undoes the mount, leaving isMounted false.
    m_reason = QStringLiteral("mount -o %1 refused: %2").arg(options, output);
    unmount();
    return false;
}

bool FolderMount::unmount()
{
    // umount's output is discarded; when it fails, m_mounted stays true and a later call, such as
    // the destructor's, tries again.
    if (m_mounted && runTool(QStringLiteral("umount"), {m_folder}, nullptr))
        m_mounted = false;
    return !m_mounted;
}

TinyDisk::TinyDisk(const QString &folder, int kibibytes)
    : FolderMount(folder, {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=%1k").arg(kibibytes), QStringLiteral("tmpfs")})
{
}
