#include "app/appform.h"
#include "app/icons.h"
#include "dialogs/errorhandler.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setWindowIcon(AppIcon(QStringLiteral("app")));

    int exitCode = 1;
    RunGuarded([&] {
        TAppForm window;
        window.show();
        exitCode = QApplication::exec();
    });
    return exitCode;
}
