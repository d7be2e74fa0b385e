/*
 * Keeps one current location and passes each wanted one through the route table's redirect for the
 * present sign-in state. A session change settles the current location again, so signing in or out
 * can move the page without go().
 */
#include "routing/AppRouter.h"

#include "session/SessionNotifier.h"

namespace lms {

AppRouter::AppRouter(SessionNotifier &session, const QString &platformRoute, QObject *parent)
    : QObject(parent), m_session(&session)
{
    connect(&session, &SessionNotifier::stateChanged, this, [this] { settle(m_location); });
    settle(RouteTable::initialLocation(platformRoute));
}

void AppRouter::go(const QString &location)
{
    settle(location);
}

void AppRouter::settle(const QString &wanted)
{
    const bool signedIn = m_session && m_session->state().signedIn();
    const QString target = RouteTable::redirect(wanted, signedIn).value_or(wanted);
    if (target == m_location) {
        return;
    }
    // Location and match are both updated before the signal, so listeners read a consistent pair.
    m_location = target;
    m_match = RouteTable::match(target);
    emit locationChanged();
}

} // namespace lms
