#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// One wake-up for one waiting coroutine: whichever of its sources settles it first wins, later
// ones are ignored. The waiter is resumed from the event loop, never inside the caller's stack, so
// a signal handler that settles it returns before the player code runs on.
class Wakeup {
public:
    void settle(bool timedOut, std::exception_ptr error = {});
    [[nodiscard]] bool settled() const { return m_settled; }
    [[nodiscard]] bool timedOut() const { return m_timedOut; }
    [[nodiscard]] std::exception_ptr error() const { return m_error; }

    struct Awaiter {
        std::shared_ptr<Wakeup> wakeup;
        [[nodiscard]] bool await_ready() const noexcept { return wakeup->m_settled; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

private:
    bool m_settled = false;
    bool m_timedOut = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// Waits for `task` at most `limit`. Answers true when it ended in time and false when the time
// ran out (the task keeps running on its own); rethrows the task's failure.
QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

// Waits until `connect` reports (it is given the wake-up's settle action and answers the
// connection to cut afterwards) or `limit` passes. Answers false on the time-out.
QCoro::Task<bool> reportedWithin(const std::function<QMetaObject::Connection(std::function<void()>)> &connect,
                                 std::chrono::milliseconds limit);

// The answer the view gives later to a question of the model (a dialog). Answering twice keeps
// the first answer.
template <typename T> class PendingAnswer {
public:
    PendingAnswer() : m_wakeup(std::make_shared<Wakeup>()), m_value(std::make_shared<std::optional<T>>()) { }

    void answer(T value)
    {
        if (m_wakeup->settled()) {
            return;
        }
        *m_value = std::move(value);
        m_wakeup->settle(false);
    }
    [[nodiscard]] bool answered() const { return m_wakeup->settled(); }

    // Copies share the answer, so the waiting coroutine keeps it alive on its own.
    QCoro::Task<T> wait() const
    {
        const std::shared_ptr<Wakeup> wakeup = m_wakeup;
        const std::shared_ptr<std::optional<T>> value = m_value;
        co_await Wakeup::Awaiter{wakeup};
        co_return **value;
    }

private:
    std::shared_ptr<Wakeup> m_wakeup;
    std::shared_ptr<std::optional<T>> m_value;
};

// Starts a task nobody waits for; its failure is written to the player's log with `what`.
void runDetached(QCoro::Task<void> task, const char *what);

} // namespace lms
