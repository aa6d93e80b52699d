#include "app/afterfirstframe.h"
#include "app/appform.h"
#include "app/commandline.h"
#include "app/icons.h"
#include "dialogs/errorhandler.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = ParseCommandLine(arguments, QDir::currentPath());

    // Every argument is ours: Qt is shown none of them, so it takes no option of its own.
    int qtArgc = 1;
    if (commandLine.action != CommandLine::Action::OpenWindow) {
        // No display is needed to answer.
        QCoreApplication core(qtArgc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return AnswerCommandLine(commandLine, QCoreApplication::applicationFilePath(), out, err);
    }

    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kestrova.Voxtrel"));

    int exitCode = 1;
    RunGuarded([&] {
        TAppForm window;
        window.takeDroppedFiles(commandLine.files);
        window.show();
        // Drawn at four sizes for the window manager, which needs none of them to show the window.
        RunAfterFirstFrame(&window, &window,
                           [] { QApplication::setWindowIcon(AppIcon(QStringLiteral("app"))); });
        exitCode = QApplication::exec();
    });
    return exitCode;
}
