#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

namespace lms {

namespace detail {

// Outside the coroutine: the logging macro's holder must not live in a coroutine frame.
inline void logDetachedFailure(const QLoggingCategory &category, const char *what, const char *reason)
{
    qCWarning(category) << what << "failed:" << reason;
}

} // namespace detail

// Starts a task that nobody awaits. A failure of such a task would vanish with it, so it is
// logged under `category` with `what` naming the work. The task must itself check that its
// owner still lives after every wait.
inline void startLogged(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what)
{
    auto run = [](QCoro::Task<void> started, const QLoggingCategory &log, const char *name) -> QCoro::Task<void> {
        try {
            co_await started;
        } catch (const std::exception &e) {
            detail::logDetachedFailure(log, name, e.what());
        } catch (...) {
            detail::logDetachedFailure(log, name, "unknown error");
        }
    };
    run(std::move(task), category, what);
}

} // namespace lms
