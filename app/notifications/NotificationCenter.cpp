/*
 * Feeds session, unread count, agenda and payment signals to the policy and passes the notices it
 * returns to the desktop. Signing in starts the agenda and the timer; signing out stops both and
 * clears the policy, and the handlers test the signed-in flag so that late signals have no effect.
 * Ticket details come from a coroutine that runs one fetch at a time.
 */
#include "notifications/NotificationCenter.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "notifications/DesktopNotifier.h"
#include "repository/LmsRepository.h"
#include "resources/StudentAgenda.h"
#include "session/SessionNotifier.h"
#include "shell/UnreadTicketsPoller.h"

namespace lms {

// The policy is built from m_parts, not from the moved-from parameter, so m_parts must stay
// declared before m_policy.
NotificationCenter::NotificationCenter(Parts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_policy(m_parts.settings, m_parts.clock)
{
    m_tick.setInterval(m_parts.tickInterval);
    connect(&m_tick, &QTimer::timeout, this, &NotificationCenter::tick);
    connect(&m_parts.session, &SessionNotifier::stateChanged, this, &NotificationCenter::followSession);
    connect(&m_parts.unread, &UnreadTicketsPoller::answered, this, &NotificationCenter::unreadAnswered);
    connect(&m_parts.unread, &UnreadTicketsPoller::countChanged, this, [this](qint64 count) {
        if (m_signedIn) {
            m_parts.notifier.setBadge(count);
        }
    });
    connect(&m_parts.agenda, &StudentAgenda::meetingsChanged, this, [this] {
        if (m_signedIn && m_parts.agenda.meetings()) {
            send(m_policy.meetingsSeen(*m_parts.agenda.meetings(), screen()));
        }
    });
    connect(&m_parts.agenda, &StudentAgenda::purchasesChanged, this, [this] {
        if (m_signedIn && m_parts.agenda.purchases()) {
            send(m_policy.purchasesSeen(*m_parts.agenda.purchases(), screen()));
        }
    });
    connect(&m_parts.agenda, &StudentAgenda::paymentStatusSeen, this, [this](const PaymentStatusSeen &seen) {
        if (m_signedIn) {
            send(m_policy.paymentStatusSeen(seen.purchaseId, seen.courseId, seen.courseTitle, seen.status, screen()));
        }
    });
    connect(&m_parts.notifier, &DesktopNotifier::activated, this, [this](const QString &location) {
        if (m_signedIn && m_parts.open) {
            m_parts.open(location);
        }
    });
    // The session may already be signed in before the connections above exist, so its state is
    // read once by hand.
    followSession();
}

ScreenState NotificationCenter::screen() const
{
    const RouteMatch &match = m_parts.router.match();
    // Both callbacks are optional; one left unset counts as false, that is, window not active and
    // not locked.
    return {match.page, match.ticketId, m_parts.windowActive && m_parts.windowActive(),
            m_parts.locked && m_parts.locked()};
}

void NotificationCenter::followSession()
{
    const bool signedIn = m_parts.session.state().signedIn();
    // A state change that leaves the signed-in answer as it was must not restart the agenda or
    // wipe the policy.
    if (signedIn == m_signedIn) {
        return;
    }
    // Set before the agenda starts or stops: signals it emits while starting are accepted, those
    // while stopping are ignored.
    m_signedIn = signedIn;
    if (signedIn) {
        // No real count is -1, so the first answer after signing in counts as a change.
        m_lastUnread = -1;
        m_parts.agenda.start();
        m_tick.start();
        return;
    }
    m_tick.stop();
    m_parts.agenda.stop();
    // Without this the next student's tickets and purchases would be compared with those of the
    // previous one.
    m_policy.reset();
    m_parts.notifier.setBadge(0);
}

void NotificationCenter::tick()
{
    if (m_signedIn) {
        send(m_policy.tick(screen()));
    }
}

void NotificationCenter::unreadAnswered(qint64 count)
{
    if (!m_signedIn) {
        return;
    }
    m_policy.unreadCountSeen(count);
    // Answers of 2, 2 and 3 fetch the list twice, on the first and the third; a drop to 0 updates
    // the badge but fetches nothing.
    const bool changed = count != m_lastUnread;
    m_lastUnread = count;
    if (changed) {
        m_parts.notifier.setBadge(count);
    }
    // Which ticket was answered is read from the list, once per change of the count.
    if (changed && count > 0) {
        runDetached(fetchTickets(), lcNotifications(), "tickets for notifications");
    }
}

QCoro::Task<void> NotificationCenter::fetchTickets()
{
    // A call during a running fetch only leaves a mark, and the loop then goes round once more,
    // however many calls came in.
    if (m_ticketsFetching) {
        m_ticketsAgain = true;
        co_return;
    }
    // The object can be destroyed while the coroutine is suspended, so this pointer is checked
    // after the await before any member is touched.
    QPointer<NotificationCenter> self(this);
    m_ticketsFetching = true;
    do {
        m_ticketsAgain = false;
        QList<SupportTicket> tickets;
        bool fetched = false;
        try {
            tickets = co_await m_parts.repository.studentTickets();
            fetched = true;
        } catch (const std::exception &e) {
            qCInfo(lcNotifications) << "tickets not fetched:" << e.what();
        }
        if (!self) {
            co_return;
        }
        // A failed fetch must not reach the policy as an empty list: that would clear its unread
        // set and make old tickets look new next time.
        if (fetched && m_signedIn) {
            send(m_policy.ticketsSeen(tickets, screen()));
        }
    } while (m_ticketsAgain);
    m_ticketsFetching = false;
}

void NotificationCenter::send(QList<Notice> notices)
{
    if (notices.isEmpty()) {
        return;
    }
    // The policy has already given these notices the same neutral text, so one stands for all.
    // After one at 12:00:00, another at 12:00:40 is dropped, not queued, and one at 12:01:00 goes
    // out.
    if (screen().locked) {
        const QDateTime now = m_parts.clock();
        if (m_lockedNoticeAt.isValid() && m_lockedNoticeAt.secsTo(now) < kLockedNoticeGap.count()) {
            return;
        }
        m_lockedNoticeAt = now;
        notices = {notices.constFirst()};
    }
    for (const Notice &notice : std::as_const(notices)) {
        // Only the kind is logged, which keeps titles and sentences out of the log.
        qCInfo(lcNotifications) << "notification of kind" << static_cast<int>(notice.kind);
        m_parts.notifier.show(notice);
    }
}

} // namespace lms
