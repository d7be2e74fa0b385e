/*
 * Turns window input and application state changes into calls on the idle guard, and gives the
 * guard its way to lock and unlock the session. Construction connects both sources before it
 * starts the guard, so the window and the application object must exist by then.
 */
#include "application/IdleGuardWiring.h"

#include "session/SessionNotifier.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace lms {

namespace {

SessionIdleGuard::Lifecycle lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return SessionIdleGuard::Lifecycle::resumed;
    case Qt::ApplicationInactive:
        return SessionIdleGuard::Lifecycle::inactive;
    case Qt::ApplicationHidden:
        return SessionIdleGuard::Lifecycle::hidden;
    case Qt::ApplicationSuspended:
        return SessionIdleGuard::Lifecycle::paused;
    }
    // Reached only by a value outside the four named states, which counts as inactive rather than
    // resumed.
    return SessionIdleGuard::Lifecycle::inactive;
}

} // namespace

// A session object that is already gone counts as signed out.
IdleGuardWiring::IdleGuardWiring(QWindow &window, SessionNotifier &session, QObject *parent)
    : QObject(parent), m_session(&session),
      m_guard({[this] { return m_session && m_session->state().signedIn(); },
               [this]() { return m_session->lockHotSession(); }, [this]() { return m_session->unlockHotSession(); }})
{
    window.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_guard.onLifecycle(lifecycleOf(state)); });
    m_guard.start();
}

bool IdleGuardWiring::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        m_guard.onUserActivity();
        break;
    default:
        break;
    }
    // The base filter returns false, so the event still reaches the content.
    return QObject::eventFilter(watched, event);
}

} // namespace lms
