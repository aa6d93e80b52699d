/*
 * Turns the process's arguments into a CommandLine and answers those that do not open the window.
 * ParseCommandLine walks the arguments once, collecting absolute file paths and settling on one
 * action. AnswerCommandLine then prints the help, the version read from the executable, or the
 * refusal, and gives the exit code. The caller opens the window only when the action is still
 * OpenWindow.
 */
#include "app/commandline.h"

#include "platform/versioninfo.h"

#include <QDir>
#include <QTextStream>

namespace {

const QString HelpOption = QStringLiteral("--help");
const QString VersionOption = QStringLiteral("--version");
const QString EndOfOptions = QStringLiteral("--");

QString helpText()
{
    return QStringLiteral(
        "Usage: voxtrel [FILE...]\n"
        "       voxtrel --help | --version\n"
        "\n"
        "Opens the Voxtrel window. Files named on the command line are taken as if they were\n"
        "dropped on it: each service's audio-file box gets the last one.\n"
        "\n"
        "  --help      show this help and exit\n"
        "  --version   show the version and exit\n"
        "  --          take every argument after it as a file, even one that starts with '-'\n");
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentFolder)
{
    CommandLine result;
    const QDir current(currentFolder);
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // A lone "-" is one character long, so it is taken as a file name, not an option; once
        // "--" has been seen, nothing is an option. For example, "-x" before "--" is refused,
        // while after it it becomes <current>/-x.
        const bool option = !optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
        if (!option) {
            // An empty argument names no file.
            if (!argument.isEmpty())
                result.files.append(current.absoluteFilePath(argument));
        } else if (argument == EndOfOptions) {
            // The first "--" names no file; a second "--" is taken as a file, since options have
            // already ended.
            optionsEnded = true;
        } else if (argument == HelpOption || argument == VersionOption) {
            // The first of the two decides; an unknown option anywhere still wins over both.
            if (result.action == CommandLine::Action::OpenWindow)
                result.action =
                    argument == HelpOption ? CommandLine::Action::ShowHelp : CommandLine::Action::ShowVersion;
        } else {
            // Parsing stops at the first unknown option, so no argument after it is looked at, and
            // no file after it is collected.
            result.action = CommandLine::Action::Refuse;
            result.refusal = argument;
            return result;
        }
    }
    return result;
}

int AnswerCommandLine(const CommandLine &commandLine, const QString &executablePath, QTextStream &out,
                      QTextStream &err)
{
    // Exit codes: 0 for help, version and OpenWindow; 1 when the version block cannot be read; 2
    // for an unknown option.
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
        out << helpText();
        return 0;
    case CommandLine::Action::ShowVersion:
        try {
            const VersionInfo info = ReadVersionInfo(executablePath);
            const FixedFileVersion &v = info.fixed;
            out << QStringLiteral("%1 %2.%3.%4.%5\n")
                       .arg(info.strings.ProductName)
                       .arg(v.major)
                       .arg(v.minor)
                       .arg(v.release)
                       .arg(v.build);
            return 0;
        } catch (const VersionInfoError &error) {
            err << QStringLiteral("voxtrel: ") << QString::fromUtf8(error.what()) << '\n';
            return 1;
        }
    case CommandLine::Action::Refuse:
        err << QStringLiteral("voxtrel: unknown option '%1'\nTry 'voxtrel --help'.\n")
                   .arg(commandLine.refusal);
        return 2;
    case CommandLine::Action::OpenWindow:
        break;
    }
    return 0;
}
