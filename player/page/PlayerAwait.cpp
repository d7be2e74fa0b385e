/*
 * Lets a coroutine wait for a task or a signal with a time limit. Each wait shares one Wakeup
 * between the timer and the awaited source; the first to settle it decides the result, and the
 * waiter then resumes through the event loop.
 */
#include "PlayerAwait.h"

#include "errors/Errors.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace lms {

namespace {

QCoro::Task<void> runInto(QCoro::Task<void> task, std::shared_ptr<Wakeup> wakeup)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Failures are handed on as a value, since nobody awaits this coroutine.
    wakeup->settle(false, error);
}

} // namespace

void Wakeup::settle(bool timedOut, std::exception_ptr error)
{
    if (m_settled) {
        return;
    }
    m_settled = true;
    m_timedOut = timedOut;
    m_error = std::move(error);
    // No waiter yet means the source settled before the co_await; await_ready() then answers true
    // and the coroutine doesn't suspend.
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto wakeup = std::make_shared<Wakeup>();
    // The lambda shares ownership, so a timer firing after the wait has ended still finds a live
    // object and changes nothing.
    QTimer::singleShot(limit, QCoreApplication::instance(), [wakeup] { wakeup->settle(true); });
    runInto(std::move(task), wakeup);
    co_await Wakeup::Awaiter{wakeup.get()};
    if (wakeup->error()) {
        std::rethrow_exception(wakeup->error());
    }
    co_return !wakeup->timedOut();
}

QCoro::Task<bool> reportedWithin(const std::function<QMetaObject::Connection(std::function<void()>)> &connect,
                                 std::chrono::milliseconds limit)
{
    auto wakeup = std::make_shared<Wakeup>();
    QTimer::singleShot(limit, QCoreApplication::instance(), [wakeup] { wakeup->settle(true); });
    const QMetaObject::Connection connection = connect([wakeup] { wakeup->settle(false); });
    co_await Wakeup::Awaiter{wakeup.get()};
    // Cut after either outcome, so the source stops reporting to a finished wait.
    QObject::disconnect(connection);
    co_return !wakeup->timedOut();
}

} // namespace lms
