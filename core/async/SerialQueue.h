#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>

namespace lms {

// Runs jobs strictly one after another in call order. Each caller gets its own job's
// outcome, error included; a failed job never blocks the jobs queued behind it.
class SerialQueue : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    template <typename T> QCoro::Task<T> enqueue(std::function<QCoro::Task<T>()> job)
    {
        const quint64 ticket = m_nextTicket++;
        while (m_serving != ticket) {
            co_await qCoro(this, &SerialQueue::advanced);
        }
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await job();
            } catch (...) {
                failure = std::current_exception();
            }
            finish();
            if (failure) {
                std::rethrow_exception(failure);
            }
        } else {
            std::optional<T> result;
            try {
                result = co_await job();
            } catch (...) {
                failure = std::current_exception();
            }
            finish();
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return std::move(*result);
        }
    }

    // True while a job runs or waits.
    [[nodiscard]] bool busy() const { return m_serving != m_nextTicket; }

signals:
    void advanced();

private:
    void finish()
    {
        ++m_serving;
        emit advanced();
    }

    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

} // namespace lms
