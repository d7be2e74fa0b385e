#include "session/SessionIdleGuard.h"

#include "startup/SessionActivity.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcIdle, "lms.idle")

SessionIdleGuard::SessionIdleGuard(Actions actions, QObject *parent) : QObject(parent), m_actions(std::move(actions))
{
    m_timer.setInterval(kCheckInterval);
    connect(&m_timer, &QTimer::timeout, this, &SessionIdleGuard::checkIdle);
}

void SessionIdleGuard::start()
{
    SessionActivity::ping();
    m_timer.start();
}

void SessionIdleGuard::stop()
{
    m_timer.stop();
}

void SessionIdleGuard::checkIdle()
{
    if (!m_actions.signedIn() || m_locked || m_busy) {
        return;
    }
    if (SessionActivity::activePlaybackCount() > 0) {
        SessionActivity::ping();
        return;
    }
    if (SessionActivity::isIdle()) {
        startLock();
    }
}

void SessionIdleGuard::onUserActivity()
{
    SessionActivity::ping();
    if (m_locked) {
        startUnlock();
    }
}

void SessionIdleGuard::onLifecycle(Lifecycle state)
{
    if (!m_actions.signedIn()) {
        return;
    }
    switch (state) {
    case Lifecycle::resumed:
        SessionActivity::ping();
        startUnlock();
        break;
    case Lifecycle::inactive:
        break;
    case Lifecycle::hidden:
    case Lifecycle::paused:
    case Lifecycle::detached:
        if (SessionActivity::activePlaybackCount() > 0) {
            SessionActivity::ping();
        } else {
            startLock();
        }
        break;
    }
}

// Started without waiting from event handlers: a failure is logged and the guard's state
// tells what happened (still unlocked after a failed lock, still locked after a failed unlock).
void SessionIdleGuard::startLock()
{
    auto run = [](QPointer<SessionIdleGuard> self) -> QCoro::Task<void> {
        try {
            co_await self->runLock();
        } catch (const std::exception &e) {
            qCWarning(lcIdle) << "locking the session failed:" << e.what();
        }
    };
    run(this);
}

void SessionIdleGuard::startUnlock()
{
    auto run = [](QPointer<SessionIdleGuard> self) -> QCoro::Task<void> {
        try {
            co_await self->runUnlock();
        } catch (const std::exception &e) {
            qCWarning(lcIdle) << "unlocking the session failed:" << e.what();
        }
    };
    run(this);
}

QCoro::Task<void> SessionIdleGuard::runLock()
{
    if (m_locked || m_busy || !m_actions.signedIn() || SessionActivity::activePlaybackCount() > 0) {
        co_return;
    }
    QPointer<SessionIdleGuard> self(this);
    m_busy = true;
    std::exception_ptr failure;
    try {
        co_await m_actions.lock();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_busy = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    m_locked = true;
    emit lockedChanged();
}

QCoro::Task<void> SessionIdleGuard::runUnlock()
{
    if (!m_locked || m_busy) {
        co_return;
    }
    QPointer<SessionIdleGuard> self(this);
    m_busy = true;
    std::exception_ptr failure;
    try {
        co_await m_actions.unlock();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_busy = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    m_locked = false;
    SessionActivity::ping();
    emit lockedChanged();
}

} // namespace lms
