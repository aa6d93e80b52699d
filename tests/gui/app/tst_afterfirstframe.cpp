/*
 * Tests when RunAfterFirstFrame runs its work. The work must run once, after the window's first
 * paint. It must still run about a second later if the window is never shown, and it must not run
 * at all once the context object is destroyed. PaintCounter lets the first test see how many
 * paints came before the work.
 */
#include "app/afterfirstframe.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>

namespace {

// Counts its paints, so a test can tell whether work ran before the first one.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

class AfterFirstFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOnceAfterTheFirstPaint()
    {
        PaintCounter window;
        int runs = 0;
        // A value of -1 marks that the work has not recorded anything yet.
        int paintsSeenByWork = -1;
        RunAfterFirstFrame(&window, &window, [&] {
            ++runs;
            paintsSeenByWork = window.paints;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsSeenByWork >= 1);

        // A later repaint must not run the work a second time.
        window.update();
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void runsWithinASecondWhenTheWindowIsNeverShown()
    {
        QWidget window;
        bool ran = false;
        QElapsedTimer clock;
        clock.start();
        RunAfterFirstFrame(&window, &window, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 3000);
        // At least 900 ms must pass, so the fallback for a window that is never shown waits about
        // a second rather than running at once.
        QVERIFY(clock.elapsed() >= 900);
    }

    void nothingRunsOnceTheContextIsGone()
    {
        QWidget window;
        auto context = std::make_unique<QObject>();
        bool ran = false;
        RunAfterFirstFrame(&window, context.get(), [&] { ran = true; });
        context.reset();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This wait outlasts the one-second fallback, so neither a paint nor the fallback may run
        // work whose context is gone.
        QTest::qWait(1200);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(AfterFirstFrameTest)
#include "tst_afterfirstframe.moc"
