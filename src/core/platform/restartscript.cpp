/*
 * Builds, writes and launches a restart script: ShellRestartScript or BatchRestartScript make its
 * bytes, WriteRestartScript puts them into a new file in the data folder, and StartRestartScript
 * runs it through /bin/sh or cmd.exe as a detached process. The launching function is a
 * function-local static that SetDetachedStarter replaces, so tests can capture the program and
 * arguments instead of starting a process.
 */
#include "platform/restartscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>

namespace {

// A function-local static is created on first use, so it exists before any caller sets or reads
// it.
DetachedStarter &starter()
{
    static DetachedStarter current;
    return current;
}

QByteArray shellQuoted(const QString &path)
{
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so /a/it's becomes
    // '/a/it'\''s'.
    QByteArray quoted = QFile::encodeName(path);
    quoted.replace('\'', QByteArrayLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

} // namespace

RestartScriptError::RestartScriptError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(path), reason)
                             .toStdString())
{
}

QString RestartScriptName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("start.bat");
#else
    return QStringLiteral("start.sh");
#endif
}

QByteArray ShellRestartScript(const QString &executablePath)
{
    return QByteArrayLiteral("#!/bin/sh\n"
                             "# This file was created automatically to restart the program.\n"
                             "# It is safe to delete this file.\n"
                             "sleep 1\n"
                             "exec ") +
           shellQuoted(executablePath) + '\n';
}

QByteArray BatchRestartScript(const QString &executablePath, int windowsMajorVersion)
{
    QString path = executablePath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\')).replace(QLatin1Char('%'), QLatin1String("%%"));
    // Windows versions below 6 wait with ping instead of timeout.
    const QString wait = windowsMajorVersion >= 6 ? QStringLiteral("timeout 1")
                                                  : QStringLiteral("ping 192.0.2.2 -n 1 -w 1000 > nul");
    const QStringList lines{
        QStringLiteral("@ECHO OFF"),
        QStringLiteral("ECHO This file was created automatically to restart the program."),
        QStringLiteral("ECHO It is safe to delete this file."), wait,
        QLatin1Char('"') + path + QLatin1Char('"')};
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLocal8Bit();
}

QString WriteRestartScript(const QString &dataFolder, const QString &executablePath)
{
    const QString path = QDir(dataFolder).filePath(RestartScriptName());
#ifdef Q_OS_WIN
    const QByteArray script =
        BatchRestartScript(executablePath, QOperatingSystemVersion::current().majorVersion());
#else
    const QByteArray script = ShellRestartScript(executablePath);
#endif
    // An old script goes first, and the new one must be a new file: a link left in its place
    // is removed, never followed into some other file.
    QFile file(path);
    // isSymLink is checked apart from exists, because exists follows the link and is false for a
    // dangling one.
    if (QFileInfo(path).isSymLink() || file.exists())
        file.remove();
    // NewOnly fails if anything appears at the path between the removal and the open, so the
    // script is never written through an existing file or link.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(script) != script.size() ||
        !file.flush())
        throw RestartScriptError(path, file.errorString());
    return path;
}

bool StartRestartScript(const QString &scriptPath, const QString &workingFolder)
{
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("cmd.exe");
    const QStringList arguments{QStringLiteral("/D"), QStringLiteral("/C"),
                                QDir::toNativeSeparators(scriptPath)};
#else
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments{scriptPath};
#endif
    // An empty std::function tests false, so after SetDetachedStarter({}) QProcess starts the
    // process.
    if (starter())
        return starter()(program, arguments, workingFolder);
    return QProcess::startDetached(program, arguments, workingFolder);
}

void SetDetachedStarter(DetachedStarter newStarter)
{
    starter() = std::move(newStarter);
}
