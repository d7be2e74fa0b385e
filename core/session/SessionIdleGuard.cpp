/*
 * Decides when the session is locked and unlocked, and runs the supplied actions for it. Timer
 * ticks, user activity and lifecycle changes lead to startLock() and startUnlock(), which check
 * the state and hand the action to launch(). m_busy marks a running action and blocks a second
 * one, and m_locked changes only once an action has succeeded. Activity times and the playback
 * count live in SessionActivity, outside this object.
 */
#include "session/SessionIdleGuard.h"

#include "errors/Errors.h"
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
    // Counts the start as activity, so that an older activity time does not lock the session at
    // the first check.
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
        // Renewed at each check during playback, so the idle period is counted from about when
        // playback ends.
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

void SessionIdleGuard::startLock()
{
    // onLifecycle() does not look at m_locked or m_busy, so a `paused` that follows `hidden` is
    // stopped here.
    if (m_locked || m_busy || !m_actions.signedIn() || SessionActivity::activePlaybackCount() > 0) {
        return;
    }
    launch(m_actions.lock, true);
}

void SessionIdleGuard::startUnlock()
{
    if (!m_locked || m_busy) {
        return;
    }
    launch(m_actions.unlock, false);
}

// Started without waiting from event handlers: a failure is logged and the guard keeps its
// state (still unlocked after a failed lock, still locked after a failed unlock).
void SessionIdleGuard::launch(const std::function<QCoro::Task<void>()> &action, bool lockedAfter)
{
    // The lambda captures nothing because its coroutine can outlive this call: captures would
    // vanish with the lambda object, while parameters are kept in the coroutine's frame.
    auto run = [](QPointer<SessionIdleGuard> self, std::function<QCoro::Task<void>()> job,
                  bool locking) -> QCoro::Task<void> {
        self->m_busy = true;
        std::exception_ptr failure;
        try {
            co_await job();
        } catch (...) {
            failure = std::current_exception();
        }
        // The guard may have been destroyed during the wait, so its members are touched only after
        // this check.
        if (!self) {
            co_return;
        }
        self->m_busy = false;
        if (failure) {
            qCWarning(lcIdle) << (locking ? "locking" : "unlocking")
                              << "the session failed:" << describeException(failure);
            co_return;
        }
        self->m_locked = locking;
        if (!locking) {
            // Restarts the idle period, or the next check could lock the session again at once.
            SessionActivity::ping();
        }
        emit self->lockedChanged();
    };
    run(this, action, lockedAfter);
}

} // namespace lms
