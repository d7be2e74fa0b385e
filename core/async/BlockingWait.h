#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace lms {

namespace detail {

template <typename T>
QCoro::Task<> captureOutcome(QCoro::Task<T> &task,
                             std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> &result,
                             std::exception_ptr &error, QEventLoop &loop, bool &done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            result.emplace(true);
        } else {
            result.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs a nested event loop until the task ends and answers its result or rethrows its error.
// (QCoro's own waitFor never returns when the task throws.) For tests and start-up code only:
// pages never block the event loop.
template <typename T> T blockingWait(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureOutcome<T>(task, result, error, loop, done);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace lms
