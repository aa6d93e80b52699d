#pragma once

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <functional>
#include <optional>

// Runs work on a thread of its own while the calling thread keeps processing its events
// (painting, input, timers) in a local loop, then returns the work's result or rethrows
// what it threw. The calling code reads top to bottom like a blocking call.
//
// The work must end by itself; give it a way to be cancelled (a CancelToken) when the user
// may stop it. If the application quits while it runs, the wait goes on until it ends.
template <typename Result>
Result RunOffThread(std::function<Result()> work)
{
    std::optional<Result> result;
    std::exception_ptr failure;
    QThread *thread = QThread::create([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The loop also ends early when the application quits; the work is waited for regardless.
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
