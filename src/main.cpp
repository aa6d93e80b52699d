#include "app/afterfirstframe.h"
#include "app/appform.h"
#include "app/icons.h"
#include "dialogs/errorhandler.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);

    int exitCode = 1;
    RunGuarded([&] {
        TAppForm window;
        window.show();
        // Drawn at four sizes for the window manager, which needs none of them to show the window.
        RunAfterFirstFrame(&window, &window,
                           [] { QApplication::setWindowIcon(AppIcon(QStringLiteral("app"))); });
        exitCode = QApplication::exec();
    });
    return exitCode;
}
