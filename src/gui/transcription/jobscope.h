#pragma once

#include "app/appform.h"

#include <QFile>

// One conversion job at a time: the scope owns the window's job flag and gives the job a
// fresh Stop token. A job whose scope is not acquired must not run.
class TAppForm::JobScope
{
public:
    explicit JobScope(TAppForm &form) : m_form(form), m_acquired(!form.m_jobRunning)
    {
        if (!m_acquired)
            return;
        form.m_jobRunning = true;
        form.m_jobCancel = CancelToken();
    }
    ~JobScope()
    {
        if (m_acquired)
            m_form.m_jobRunning = false;
    }
    JobScope(const JobScope &) = delete;
    JobScope &operator=(const JobScope &) = delete;

    bool acquired() const { return m_acquired; }
    const CancelToken &cancelToken() const { return m_form.m_jobCancel; }

private:
    TAppForm &m_form;
    bool m_acquired;
};

// Deletes the job's temporary file, whichever way the job ends.
class TemporaryFileGuard
{
public:
    TemporaryFileGuard() = default;
    ~TemporaryFileGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    TemporaryFileGuard(const TemporaryFileGuard &) = delete;
    TemporaryFileGuard &operator=(const TemporaryFileGuard &) = delete;

    QString path;
};
