#include "jobs/jobcontrol.h"

#include <utility>

JobControl::JobControl(QObject *parent) : QObject(parent) {}

JobControl::~JobControl()
{
    finishNow();
}

JobControl::Scope::Scope(JobControl &control) : m_control(control)
{
    if (m_control.m_busy)
        return;
    m_acquired = true;
    m_control.m_busy = true;
    m_control.m_stopRequested = false;
    m_control.m_cancel = CancelToken();
    Q_EMIT m_control.busyChanged(true);
}

JobControl::Scope::~Scope()
{
    if (!m_acquired)
        return;
    m_control.m_busy = false;
    Q_EMIT m_control.busyChanged(false);
}

void JobControl::stop()
{
    if (!m_busy || m_stopRequested)
        return;
    m_stopRequested = true;
    m_cancel.cancel();
    Q_EMIT stopRequested();
}

void JobControl::finishNow()
{
    stop();
    const std::shared_ptr<JobWaitState> waiting = m_waiting.lock();
    if (!waiting || !waiting->job)
        return;
    if (waiting->endNow)
        waiting->endNow();
    waiting->resume();
}

void JobWaitState::resume()
{
    if (woken)
        return;
    woken = true;
    if (job)
        std::exchange(job, {}).resume();
}

JobSuspension::JobSuspension(JobControl &control, std::function<void()> endNow)
    : m_control(control), m_state(std::make_shared<JobWaitState>())
{
    m_state->endNow = std::move(endNow);
}

std::function<void()> JobSuspension::waker() const
{
    // Posted, so the job never runs inside the waker's call (a worker thread, or a signal of an
    // object that the job is about to delete). A wait that has gone by then is left alone.
    return [control = &m_control, weak = std::weak_ptr<JobWaitState>(m_state)] {
        QMetaObject::invokeMethod(
            control,
            [weak] {
                if (const std::shared_ptr<JobWaitState> state = weak.lock())
                    state->resume();
            },
            Qt::QueuedConnection);
    };
}

void JobSuspension::suspend(std::coroutine_handle<> job)
{
    m_state->job = job;
    m_control.m_waiting = m_state;
}
