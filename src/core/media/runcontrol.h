#pragma once

#include <QObject>
#include <QPointer>

// Lets a Stop command end the run of a job that waits in a local event loop on the same thread,
// and tells whether such a job is in progress so that a second one is not started.
//
// Give the control the window as parent: when the control is destroyed the run in progress is
// cancelled as well, and the job no longer touches the window.
class RunControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isBusy() const { return m_busy; }
    // True once cancel() was called during the current job; cleared when the next job begins.
    bool isCancelled() const { return m_cancelled; }

public Q_SLOTS:
    // Ends the current job; does nothing while no job runs.
    void cancel();

Q_SIGNALS:
    void cancelRequested();
    void busyChanged(bool busy);

private:
    friend class RunScope;
    bool m_busy = false;
    bool m_cancelled = false;
};

// Holds a control busy for the life of one job. acquired() is false when the control was already
// busy (or is null); the job must then not run.
class RunScope
{
public:
    explicit RunScope(RunControl *control);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

    bool acquired() const { return m_acquired; }

private:
    QPointer<RunControl> m_control;
    bool m_acquired = false;
};
