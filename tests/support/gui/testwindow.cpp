#include "support/gui/testwindow.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

std::unique_ptr<TAppForm> OpenTestWindow(const QString &exeFolder, const QString &configFolder)
{
    auto window = std::make_unique<TAppForm>(
        AppLocations{QCoreApplication::applicationFilePath(), exeFolder, configFolder});
    // No update check behind a test's back: it would post to the maker's service a second after
    // the window opens. The check's own tests drive TimerChecker themselves.
    window->TimerChecker->stop();
    window->show();
    QTest::qVerify(QTest::qWaitForWindowExposed(window.get()), "QTest::qWaitForWindowExposed(window)",
                   "the main window was never exposed", __FILE__, __LINE__);
    return window;
}
