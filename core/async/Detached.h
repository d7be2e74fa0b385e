#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

namespace lms {

// Starts a task nobody waits for. A task that throws with no awaiter loses its failure, so it is
// awaited here and the failure written to the log under `category` with `what`.
void runDetached(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what);

namespace detail {
template <typename T> QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await task;
}
} // namespace detail

// The same for a task whose result nobody needs.
template <typename T> void runDetached(QCoro::Task<T> &&task, const QLoggingCategory &category, const char *what)
{
    runDetached(detail::discardResult(std::move(task)), category, what);
}

} // namespace lms
