/*
 * Only RunScope sets RunControl's busy flag: a scope that finds the control free marks it busy and
 * clears cancellation, and its destructor frees it again.
 */
#include "media/runcontrol.h"

void RunControl::cancel()
{
    // Cancels while idle or repeated cancels emit nothing, so cancelRequested fires at most once
    // per job.
    if (!m_busy || m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

RunScope::RunScope(RunControl *control) : m_control(control)
{
    if (!m_control || m_control->m_busy)
        return;
    m_acquired = true;
    m_control->m_busy = true;
    m_control->m_cancelled = false;
    Q_EMIT m_control->busyChanged(true);
}

RunScope::~RunScope()
{
    if (!m_acquired || !m_control)
        return;
    m_control->m_busy = false;
    Q_EMIT m_control->busyChanged(false);
}
