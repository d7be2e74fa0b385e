#pragma once

#include "session/SessionIdleGuard.h"

#include <QObject>
#include <QPointer>

class QWindow;

namespace lms {

class SessionNotifier;

// Feeds the idle guard from the window: presses, touches and scrolls anywhere (left to the
// content as well), and the application's lifecycle. Key presses and plain moves do not count.
class IdleGuardWiring : public QObject {
    Q_OBJECT

public:
    IdleGuardWiring(QWindow &window, SessionNotifier &session, QObject *parent = nullptr);

    [[nodiscard]] SessionIdleGuard &guard() { return m_guard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<SessionNotifier> m_session;
    SessionIdleGuard m_guard;
};

} // namespace lms
