/*
 * Loads the contact details once and keeps a filtered ticket list fresh with a repeating timer.
 * The timer, reload(), a new filter and a page shown again all end in fetchTickets(). reload()
 * drops the answer still awaited and restarts the timer, but only while the page is active. A
 * failed fetch stops the timer, and the next reload() on an active page starts it again.
 */
#include "support/SupportPageViewModel.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "support/SupportTexts.h"

#include <QPointer>

namespace lms {

namespace {

const TicketFilter &filterFor(const QString &key)
{
    for (const TicketFilter &filter : ticketFilters()) {
        if (filter.key == key) {
            return filter;
        }
    }
    // An unknown key falls back to the first filter. The reference stays valid because
    // ticketFilters() returns a static list.
    return ticketFilters().first();
}

} // namespace

SupportPageViewModel::SupportPageViewModel(LmsRepository &repository, PageResources &resources, AppRouter &router,
                                           std::chrono::milliseconds refreshInterval, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository), m_contact(resources)
{
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { runDetached(fetchTickets(), lcSupport(), "tickets"); });
    runDetached(loadContact(), lcSupport(), "contact");
    // m_active starts as true, so this fetches the first list at once.
    reload();
}

QVariantList SupportPageViewModel::filters()
{
    QVariantList list;
    for (const TicketFilter &filter : ticketFilters()) {
        list.append(QVariant::fromValue(TicketFilterOption{filter.key, filter.label}));
    }
    return list;
}

void SupportPageViewModel::setActive(bool active)
{
    if (m_active == active) {
        return;
    }
    m_active = active;
    emit activeChanged();
    if (active) {
        reload();
    } else {
        m_load.dropAwaited();
        m_timer.stop();
    }
}

void SupportPageViewModel::selectFilter(const QString &key)
{
    // The key is resolved before it is compared, so an unknown key counts as "active" and changes
    // nothing if that filter is already chosen.
    const QString chosen = filterFor(key).key;
    if (chosen == m_filter) {
        return;
    }
    m_filter = chosen;
    // The old rows are removed before the new fetch, so they do not stand under the new filter's
    // name. On a hidden page the list stays empty until setActive(true).
    m_tickets.show({});
    m_load.startOver();
    reload();
}

void SupportPageViewModel::openTicket(qint64 ticketId)
{
    m_router.go(QStringLiteral("/support/%1").arg(ticketId));
}

void SupportPageViewModel::newTicket()
{
    m_router.go(QStringLiteral("/support/new"));
}

void SupportPageViewModel::reload()
{
    m_load.dropAwaited();
    // Stopped before the check, so a hidden page is left with no timer running; start() below then
    // counts a full interval.
    m_timer.stop();
    if (!m_active) {
        return;
    }
    m_timer.start();
    runDetached(fetchTickets(), lcSupport(), "tickets");
}

QCoro::Task<void> SupportPageViewModel::loadContact()
{
    co_await m_contactLoad.fetch(*this, m_repository.publicContact(),
                                 [this](ContactInfo info) { m_contact.show(info); });
}

QCoro::Task<void> SupportPageViewModel::fetchTickets()
{
    QPointer<SupportPageViewModel> self(this);
    // A copy held by the coroutine: the answer is sorted out by the filter it was requested with,
    // even if m_filter changes meanwhile.
    const TicketFilter filter = filterFor(m_filter);
    // The refresh behind a shown list keeps it; the first list and a retry show the spinner.
    const std::optional<QString> failure = co_await m_load.fetch(
        *this, m_repository.studentTickets(filter.requestStatus),
        [this, filter](QList<SupportTicket> tickets) { m_tickets.show(keptByFilter(filter, std::move(tickets))); },
        {.showLoading = !m_load.answered() || m_load.failed()});
    if (self && failure) {
        m_timer.stop();
    }
}

} // namespace lms
