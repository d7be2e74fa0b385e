#include "support/SupportPageViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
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
    return ticketFilters().first();
}

} // namespace

SupportPageViewModel::SupportPageViewModel(LmsRepository &repository, PageResources &resources, AppRouter &router,
                                           std::chrono::milliseconds refreshInterval, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository), m_contact(resources)
{
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { runDetached(fetchTickets(m_generation), lcSupport(), "tickets"); });
    runDetached(loadContact(), lcSupport(), "contact");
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
        ++m_generation;
        m_timer.stop();
    }
}

void SupportPageViewModel::selectFilter(const QString &key)
{
    const QString chosen = filterFor(key).key;
    if (chosen == m_filter) {
        return;
    }
    m_filter = chosen;
    m_tickets.show({});
    m_ticketsLoading = true;
    m_ticketsError.reset();
    emit ticketsChanged();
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
    ++m_generation;
    m_timer.stop();
    if (!m_active) {
        return;
    }
    m_timer.start();
    runDetached(fetchTickets(m_generation), lcSupport(), "tickets");
}

QCoro::Task<void> SupportPageViewModel::loadContact()
{
    QPointer<SupportPageViewModel> self(this);
    try {
        const ContactInfo info = co_await m_repository.publicContact();
        if (!self) {
            co_return;
        }
        m_contact.show(info);
    } catch (...) {
        if (!self) {
            co_return;
        }
        m_contactError = ApiMessages::messageFrom(std::current_exception());
    }
    m_contactLoading = false;
    emit contactChanged();
}

QCoro::Task<void> SupportPageViewModel::fetchTickets(quint64 generation)
{
    QPointer<SupportPageViewModel> self(this);
    const TicketFilter filter = filterFor(m_filter);
    try {
        QList<SupportTicket> tickets = co_await m_repository.studentTickets(filter.requestStatus);
        if (!self || generation != m_generation) {
            co_return;
        }
        m_tickets.show(keptByFilter(filter, std::move(tickets)));
        m_ticketsError.reset();
    } catch (...) {
        if (!self || generation != m_generation) {
            co_return;
        }
        m_ticketsError = ApiMessages::messageFrom(std::current_exception());
        m_timer.stop();
    }
    m_ticketsLoading = false;
    emit ticketsChanged();
}

} // namespace lms
