#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// A restart: a small script in the data folder waits a second, so that this process has ended,
// and starts the executable again. "start.sh" for the POSIX shell, "start.bat" on Windows.

// The script could not be written; the message names the file and the system's reason.
class RestartScriptError : public std::runtime_error
{
public:
    RestartScriptError(const QString &path, const QString &reason);
};

QString RestartScriptName();

// The POSIX shell script. The path is one single-quoted word, so blanks, quotes, '$' or
// back-quotes in it are never read by the shell.
QByteArray ShellRestartScript(const QString &executablePath);

// The batch file, lines ending in CR LF. '%' in the path is doubled, so that cmd.exe expands
// nothing; a path cannot hold a double quote on Windows.
QByteArray BatchRestartScript(const QString &executablePath, int windowsMajorVersion);

// Writes this platform's script into the data folder, replacing one that is there, and
// returns its path. Throws RestartScriptError.
QString WriteRestartScript(const QString &dataFolder, const QString &executablePath);

// Runs the script as a process of its own that outlives this one: the shell (or cmd.exe) with
// the script's path as its argument, never a command line built from it. False when it could
// not be started.
bool StartRestartScript(const QString &scriptPath, const QString &workingFolder);

// Starts a detached process. Tests replace it; an empty function restores QProcess.
using DetachedStarter =
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingFolder)>;
void SetDetachedStarter(DetachedStarter starter);
