#pragma once

#include "jobs/jobcontrol.h"

#include <exception>
#include <functional>
#include <optional>
#include <thread>

// Runs work on a thread of its own while the job waits for it:
//
//     OffThread<HttpResponse> exchange(control, [=] { return send(); });
//     const HttpResponse response = co_await exchange;
//
// The job resumes on the control's thread with the work's result, or with what it threw. The
// work must end by itself; give it the control's cancel token so that Stop ends it promptly.
// Keep it in a named variable of the job: it can be neither copied nor moved.
template <typename Result> class OffThread
{
public:
    OffThread(JobControl &control, std::function<Result()> work)
        : m_outcome(std::make_shared<Outcome>()), m_suspension(control, [this] { join(); })
    {
        m_thread = std::thread([outcome = m_outcome, work = std::move(work), wake = m_suspension.waker()] {
            try {
                outcome->value.emplace(work());
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            wake();
        });
    }
    // A job never leaves its worker behind.
    ~OffThread() { join(); }
    OffThread(const OffThread &) = delete;
    OffThread &operator=(const OffThread &) = delete;

    struct Awaiter
    {
        OffThread &call;
        bool await_ready() const noexcept { return call.m_suspension.isWoken(); }
        void await_suspend(std::coroutine_handle<> job) { call.m_suspension.suspend(job); }
        Result await_resume() { return call.result(); }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    Result result()
    {
        join();
        if (m_outcome->failure)
            std::rethrow_exception(m_outcome->failure);
        return std::move(*m_outcome->value);
    }

    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr failure;
    };

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::shared_ptr<Outcome> m_outcome;
    JobSuspension m_suspension;
    std::thread m_thread;
};
