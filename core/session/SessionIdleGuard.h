#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lms {

// Drops the short-lived session secrets after 12 minutes without activity, or at once when
// the program is hidden, and fetches them again on the next press, scroll or return. Playback
// counts as activity. The content stays on screen; a failed renewal ends the session.
class SessionIdleGuard : public QObject {
    Q_OBJECT

public:
    enum class Lifecycle { resumed, inactive, hidden, paused, detached };

    struct Actions {
        std::function<bool()> signedIn;
        std::function<QCoro::Task<void>()> lock;
        std::function<QCoro::Task<void>()> unlock;
    };

    static constexpr std::chrono::seconds kCheckInterval{20};

    explicit SessionIdleGuard(Actions actions, QObject *parent = nullptr);

    // Pings and starts the periodic idle check.
    void start();
    void stop();

    // A press or scroll anywhere in the window.
    void onUserActivity();
    void onLifecycle(Lifecycle state);
    // The periodic check; public so that tests need not wait for the timer.
    void checkIdle();

    [[nodiscard]] bool locked() const { return m_locked; }
    [[nodiscard]] bool busy() const { return m_busy; }

signals:
    void lockedChanged();

private:
    void startLock();
    void startUnlock();
    void launch(const std::function<QCoro::Task<void>()> &action, bool lockedAfter);

    Actions m_actions;
    QTimer m_timer;
    bool m_locked = false;
    bool m_busy = false;
};

} // namespace lms
