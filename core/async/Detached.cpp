#include "async/Detached.h"

#include <exception>

namespace lms {

namespace {

QCoro::Task<void> awaitLogged(QCoro::Task<void> started, const QLoggingCategory &category, const char *what)
{
    try {
        co_await started;
    } catch (const std::exception &e) {
        qCWarning(category) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(category) << what << "failed";
    }
}

} // namespace

void runDetached(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what)
{
    awaitLogged(std::move(task), category, what);
}

} // namespace lms
