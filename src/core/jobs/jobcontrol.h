#pragma once

#include "platform/httpclient.h"

#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>

class JobSuspension;

// The one Stop of the jobs that share it, and the place where they wait.
//
// A job is a coroutine. Whatever it waits on (a request on a worker thread, the converter)
// listens to stop(), and every wait resumes the job on this object's thread, at a later turn
// of the application's own event loop: there is no local event loop and nothing re-enters.
//
// One job at a time: a job holds a JobControl::Scope for its whole life.
class JobControl : public QObject
{
    Q_OBJECT

public:
    explicit JobControl(QObject *parent = nullptr);
    // Ends a job that still waits, as finishNow() does.
    ~JobControl() override;

    // Held by a job from its first step to its last. acquired() is false when another job
    // holds the control; the job must then not run. Acquiring clears the stop request.
    class Scope
    {
    public:
        explicit Scope(JobControl &control);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        bool acquired() const { return m_acquired; }

    private:
        JobControl &m_control;
        bool m_acquired = false;
    };

    bool isBusy() const { return m_busy; }
    bool isStopRequested() const { return m_stopRequested; }
    // Handed to HTTP requests of the current job; cancelled by stop().
    const CancelToken &cancelToken() const { return m_cancel; }

public Q_SLOTS:
    // Asks the current job to stop: its request is cancelled and its converter killed. The job
    // then resumes and ends by its own "stopped" way. Does nothing while no job runs.
    void stop();
    // Stops the job and ends its current wait here and now, so that the job has run to its end
    // (or to a message box) before this returns. For a window that is about to go away.
    void finishNow();

Q_SIGNALS:
    void stopRequested();
    void busyChanged(bool busy);

private:
    friend class JobSuspension;

    bool m_busy = false;
    bool m_stopRequested = false;
    CancelToken m_cancel;
    std::weak_ptr<struct JobWaitState> m_waiting;
};

// The state a suspended job shares with whatever wakes it.
struct JobWaitState
{
    std::coroutine_handle<> job;
    bool woken = false;
    std::function<void()> endNow;

    void resume();
};

// One wait of a job: `co_await` it after starting the work whose end calls waker(). The work
// may end before the job gets to the co_await; the job then goes on without suspending.
//
// endNow brings the awaited work to its end on the spot (join a worker, reap a killed
// process); JobControl::finishNow() calls it and then resumes the job directly.
class JobSuspension
{
public:
    JobSuspension(JobControl &control, std::function<void()> endNow);
    JobSuspension(const JobSuspension &) = delete;
    JobSuspension &operator=(const JobSuspension &) = delete;

    // Callable from any thread, any number of times: the job resumes once, on the control's
    // thread, never inside the caller's own call.
    std::function<void()> waker() const;

    struct Awaiter
    {
        JobSuspension &suspension;
        bool await_ready() const noexcept { return suspension.isWoken(); }
        void await_suspend(std::coroutine_handle<> job) { suspension.suspend(job); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

    bool isWoken() const { return m_state->woken; }
    void suspend(std::coroutine_handle<> job);

private:
    JobControl &m_control;
    std::shared_ptr<JobWaitState> m_state;
};
