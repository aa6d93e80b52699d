#include "support/gui/testwindow.h"

#include <QCoreApplication>
#include <QTest>

std::unique_ptr<TAppForm> OpenTestWindow(const QString &exeFolder, const QString &configFolder)
{
    auto window = std::make_unique<TAppForm>(
        AppLocations{QCoreApplication::applicationFilePath(), exeFolder, configFolder});
    window->show();
    QTest::qVerify(QTest::qWaitForWindowExposed(window.get()), "QTest::qWaitForWindowExposed(window)",
                   "the main window was never exposed", __FILE__, __LINE__);
    return window;
}
