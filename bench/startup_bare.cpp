// The yardstick for startup_time: the least a Qt Widgets application does before its main
// window appears. A main window of the application's size with a menu bar and a status bar,
// centred on the screen; nothing else is read or built.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare main window"));

    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Open..."));
    file->addAction(QStringLiteral("Save..."));
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), &window, &QMainWindow::close);
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("About..."));
    window.statusBar()->showMessage(QStringLiteral("Ready"));

    // The same client area as the measured application, so both flush as many pixels.
    window.resize(823, 493 + window.menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
