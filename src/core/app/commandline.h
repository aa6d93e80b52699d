#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// What the command line asks of the process. Only "--help" and "--version" are options;
// every other argument names a file, taken as if it were dropped on the window.
struct CommandLine
{
    enum class Action
    {
        OpenWindow,
        ShowHelp,
        ShowVersion,
        Refuse // an option we do not know; `refusal` says which
    };
    Action action = Action::OpenWindow;
    QStringList files; // absolute, in the order given, otherwise as typed
    QString refusal;
};

// Reads the arguments after the program name. "--" ends the options, so a file whose name starts
// with '-' can still be named; a relative name is taken from `currentFolder`.
CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentFolder);

// Answers a command line that does not open the window: the help, the version read from the
// executable's version block, or the refusal. Returns the process's exit code.
int AnswerCommandLine(const CommandLine &commandLine, const QString &executablePath, QTextStream &out,
                      QTextStream &err);
