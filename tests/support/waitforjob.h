#pragma once

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// Waits here, in a local event loop, until the job's task has ended; gives its result or
// rethrows what it threw (QCoro::waitFor alone would wait for ever after a throw).
template <typename T> T WaitForJob(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
