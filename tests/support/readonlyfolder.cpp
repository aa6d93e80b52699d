#include "support/readonlyfolder.h"

#include <QProcess>

namespace {

bool run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ok;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    QString output;
    if (!run(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}, &output)) {
        m_reason = QStringLiteral("bind mount refused: ") + output;
        return;
    }
    if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}, &output)) {
        run(QStringLiteral("umount"), {folder}, nullptr);
        m_reason = QStringLiteral("read-only remount refused: ") + output;
        return;
    }
    m_mounted = true;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted)
        run(QStringLiteral("umount"), {m_folder}, nullptr);
}
