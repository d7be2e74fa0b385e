/*
 * Keeps one current location and passes each wanted one through the redirect rules in settle().
 * Locations that cannot open while signed out wait in two slots, which the session's signals open
 * or clear.
 */
#include "navigation/AppRouter.h"

#include "session/SessionNotifier.h"

#include <utility>

namespace lms {

AppRouter::AppRouter(SessionNotifier &session, const QString &platformRoute, QObject *parent)
    : QObject(parent), m_session(&session)
{
    connect(&session, &SessionNotifier::stateChanged, this, [this] {
        const bool signedIn = m_session && m_session->state().signedIn();
        // An outside request outranks the start location, which is then discarded. std::exchange
        // empties the slot before settle() emits, so a location is opened once. With nothing
        // waiting, the current location is checked again under the new session state.
        if (signedIn && !m_requestedLocation.isEmpty()) {
            m_startLocation.clear();
            settle(std::exchange(m_requestedLocation, QString()));
        } else if (signedIn && !m_startLocation.isEmpty()) {
            settle(std::exchange(m_startLocation, QString()));
        } else {
            settle(m_location);
        }
    });
    // A student who signs in on the login page afterwards goes to the catalogue, as always.
    connect(&session, &SessionNotifier::restoreFinished, this, [this] { m_startLocation.clear(); });
    const QString start = RouteTable::initialLocation(platformRoute);
    settle(start);
    // If a start of "/courses/7" is redirected to "/login", it is kept here; a start that is
    // itself "/login" is not.
    if (m_location != start && m_location == QStringLiteral("/login")) {
        m_startLocation = start;
    }
}

void AppRouter::go(const QString &location)
{
    settle(location);
}

void AppRouter::open(const QString &location)
{
    if (m_session && m_session->state().signedIn()) {
        m_requestedLocation.clear();
        settle(location);
    } else {
        // One slot only: a later request replaces the earlier one.
        m_requestedLocation = location;
    }
}

void AppRouter::settle(const QString &wanted)
{
    const bool signedIn = m_session && m_session->state().signedIn();
    const QString target = RouteTable::redirect(wanted, signedIn).value_or(wanted);
    if (target == m_location) {
        return;
    }
    m_location = target;
    // Updated before the signal, because the page properties read m_match.
    m_match = RouteTable::match(target);
    emit locationChanged();
}

} // namespace lms
