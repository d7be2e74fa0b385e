/*
 * Wraps an unawaited task in a coroutine that logs its exception; category and what are held by
 * reference and pointer, so both must outlive the task.
 */
#include "async/Detached.h"

#include "errors/Errors.h"

#include <exception>

namespace lms {

namespace {

QCoro::Task<void> awaitLogged(QCoro::Task<void> started, const QLoggingCategory &category, const char *what)
{
    try {
        co_await started;
    } catch (...) {
        qCWarning(category).noquote() << what << "failed:" << describeException(std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what)
{
    awaitLogged(std::move(task), category, what);
}

} // namespace lms
