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

    // Holds a plain pointer on purpose: the waiting coroutine keeps the wake-up alive in a named
    // local (GCC 12 destroys owning members of co_await temporaries twice).
    struct Awaiter {
        Wakeup *wakeup;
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

    struct Awaiter {
        Wakeup *wakeup;
        std::optional<T> *value;
        [[nodiscard]] bool await_ready() const noexcept { return wakeup->settled(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { Wakeup::Awaiter{wakeup}.await_suspend(waiter); }
        T await_resume() const { return **value; }
    };
    // Await it on a named copy of this answer: the copy keeps the shared state alive while the
    // coroutine waits.
    [[nodiscard]] Awaiter next() const { return Awaiter{m_wakeup.get(), m_value.get()}; }

private:
    std::shared_ptr<Wakeup> m_wakeup;
    std::shared_ptr<std::optional<T>> m_value;
};

} // namespace lms
