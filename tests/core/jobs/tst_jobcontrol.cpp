/*
 * Exercises JobControl and OffThread together. A JobControl::Scope claims the control for one job
 * at a time, and stop() and finishNow() cancel that job's CancelToken. OffThread runs a function
 * on another thread, and the awaiting coroutine resumes on the job's own thread with the
 * function's result or exception. Each case drives a QCoro coroutine on the test thread through
 * QCoro::waitFor or WaitForJob, while timers on that thread keep firing. The blocking work polls
 * the token and throws a cancelled HttpError, so the cases can tell whether cancellation reached
 * the work and when the job got past its wait.
 */
#include "jobs/jobcontrol.h"
#include "jobs/offthread.h"
#include "support/waitforjob.h"

#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Work that runs until the job's token is cancelled, then says so by throwing, as a request does.
int waitForCancel(const CancelToken &cancel, std::atomic<bool> &started)
{
    // Set before polling, so a stopper that waits on it never cancels work that has not yet begun.
    started = true;
    // Polls once a millisecond; the token is the only way the work learns that a stop was asked
    // for.
    while (!cancel.isCancelled())
        std::this_thread::sleep_for(1ms);
    throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("Operation cancelled"));
}

} // namespace

class TestJobControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneJobAtATime()
    {
        JobControl control;
        QList<bool> busyChanges;
        connect(&control, &JobControl::busyChanged, this, [&](bool busy) { busyChanges << busy; });
        control.stop(); // idle: nothing to stop, and nothing left over for the next job
        {
            JobControl::Scope first(control);
            // While the first scope still holds the control, a second one does not acquire it and
            // emits no busyChanged.
            JobControl::Scope second(control);
            QVERIFY(first.acquired());
            QVERIFY(!second.acquired());
            QVERIFY(control.isBusy());
            QVERIFY(!control.isStopRequested());
            control.stop();
            QVERIFY(control.isStopRequested());
            QVERIFY(control.cancelToken().isCancelled());
        }
        QVERIFY(!control.isBusy());
        // Exactly one true then one false: the refused second scope and both stop() calls changed
        // nothing.
        QCOMPARE(busyChanges, (QList<bool>{true, false}));

        // The next job starts with a fresh Stop.
        JobControl::Scope next(control);
        QVERIFY(next.acquired());
        QVERIFY(!control.isStopRequested());
        QVERIFY(!control.cancelToken().isCancelled());
    }

    void workResultComesBackOnTheJobsThread()
    {
        JobControl control;
        JobControl::Scope job(control);
        QThread *worker = nullptr;
        int ticks = 0;
        // A 1 ms timer on the test thread counts how often its event loop ran while the work slept
        // for 50 ms.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(1);

        // The coroutine returns the thread it resumed on after co_await, to compare with the test
        // thread.
        const auto [value, resumedOn] = QCoro::waitFor([&]() -> QCoro::Task<std::pair<int, QThread *>> {
            OffThread<int> work(control, [&] {
                worker = QThread::currentThread();
                std::this_thread::sleep_for(50ms);
                return 42;
            });
            const int result = co_await work;
            co_return std::pair{result, QThread::currentThread()};
        }());

        QCOMPARE(value, 42);
        QVERIFY(worker && worker != QThread::currentThread());
        QCOMPARE(resumedOn, QThread::currentThread());
        QVERIFY2(ticks > 0, "the thread kept serving its timers meanwhile");
    }

    void workThatEndsAtOnceStillResumesTheJob()
    {
        JobControl control;
        JobControl::Scope job(control);
        const int value = QCoro::waitFor([&]() -> QCoro::Task<int> {
            // Work this short may finish before the co_await suspends, and the job must resume
            // either way.
            OffThread<int> work(control, [] { return 7; });
            co_return co_await work;
        }());
        QCOMPARE(value, 7);
    }

    void whatTheWorkThrowsReachesTheJob()
    {
        JobControl control;
        JobControl::Scope job(control);
        // The runtime_error thrown on the worker comes out of the co_await with its type intact,
        // so it leaves the coroutine and WaitForJob.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, WaitForJob([&]() -> QCoro::Task<int> {
                                     OffThread<int> work(control,
                                                         []() -> int { throw std::runtime_error("disk"); });
                                     co_return co_await work;
                                 }()));
    }

    void finishNow_data()
    {
        QTest::addColumn<bool>("finishNow");
        QTest::newRow("stop") << false;
        QTest::newRow("finish now") << true;
    }

    // Stop reaches the work through the token. Finishing now joins the worker and has the job
    // past its wait before the call returns, as a window that goes away needs.
    void finishNow()
    {
        QFETCH(bool, finishNow);
        JobControl control;
        JobControl::Scope job(control);
        std::atomic<bool> started = false;
        bool over = false;
        bool overInsideTheCall = false;
        QTimer stopper;
        // Fires every 5 ms until the work has started, then acts once and stops itself.
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (!started)
                return;
            stopper.stop();
            if (finishNow)
                control.finishNow();
            else
                control.stop();
            // Records whether the coroutine had already run past its wait when the call returned;
            // only finishNow is expected to make this true.
            overInsideTheCall = over;
        });
        stopper.start(5);

        const HttpError::Kind kind = QCoro::waitFor([&]() -> QCoro::Task<HttpError::Kind> {
            // Stays Transport unless an HttpError is caught, so a job that ends without the cancel
            // error fails the comparison below.
            HttpError::Kind seen = HttpError::Kind::Transport;
            try {
                OffThread<int> work(
                    control, [&, cancel = control.cancelToken()] { return waitForCancel(cancel, started); });
                co_await work;
            } catch (const HttpError &error) {
                seen = error.kind();
            }
            over = true;
            co_return seen;
        }());

        QCOMPARE(kind, HttpError::Kind::Cancelled);
        QCOMPARE(overInsideTheCall, finishNow);
    }

    // A control that goes away while its job waits ends the job first.
    void destroyedControlEndsItsJob()
    {
        auto control = std::make_unique<JobControl>();
        std::atomic<bool> started = false;
        bool over = false;
        auto job = [&]() -> QCoro::Task<> {
            // The scope lives in the coroutine frame, so it is released only when the job body
            // ends.
            JobControl::Scope scope(*control);
            try {
                OffThread<int> work(*control, [&, cancel = control->cancelToken()] {
                    return waitForCancel(cancel, started);
                });
                co_await work;
            } catch (const HttpError &) {
            }
            over = true;
        };
        QCoro::Task<> running = job();
        // Serves events until the work is running and the job sits suspended in its co_await.
        QTRY_VERIFY(started);
        QVERIFY(!over);
        // The scope is gone with the job before the control's destructor returns.
        control.reset();
        QVERIFY(over);
        // The coroutine ran to its end, not merely past the catch.
        QVERIFY(running.isReady());
    }
};

QTEST_GUILESS_MAIN(TestJobControl)
#include "tst_jobcontrol.moc"
