#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

#include <exception>

namespace lms {

// Starts a task nobody waits for. A task that throws with no awaiter loses its failure, so it is
// awaited here and the failure written to the log under `category` with `what`.
inline void runDetached(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what)
{
    auto awaitLogged
        = [](QCoro::Task<void> started, const QLoggingCategory &cat, const char *name) -> QCoro::Task<void> {
        try {
            co_await started;
        } catch (const std::exception &e) {
            qCWarning(cat) << name << "failed:" << e.what();
        } catch (...) {
            qCWarning(cat) << name << "failed";
        }
    };
    awaitLogged(std::move(task), category, what);
}

} // namespace lms
