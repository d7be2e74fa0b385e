#pragma once

#include "AppExport.h"
#include "resources/PageLoad.h"
#include "support/ContactActions.h"
#include "support/TicketListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace lms {

class AppRouter;
class LmsRepository;
class PageResources;

// One filter chip of the ticket box.
struct TicketFilterOption {
    Q_GADGET
    QML_VALUE_TYPE(ticketFilterOption)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)

public:
    QString key;
    QString label;
    bool operator==(const TicketFilterOption &) const = default;
};

// The ticket box: the contact card, the filters and the student's tickets, fetched again every
// 12 seconds while the page is shown. A failed fetch stays on screen and stops the refreshing
// until the box is opened again or another filter is chosen.
class LMS_APP_EXPORT SupportPageViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the ticket box")

    Q_PROPERTY(lms::ContactActions *contact READ contact CONSTANT)
    Q_PROPERTY(bool contactLoading READ contactLoading NOTIFY contactChanged)
    Q_PROPERTY(QString contactError READ contactError NOTIFY contactChanged)
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    Q_PROPERTY(QString selectedFilter READ selectedFilter NOTIFY ticketsChanged)
    Q_PROPERTY(lms::TicketListModel *tickets READ tickets CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY ticketsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY ticketsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY ticketsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    SupportPageViewModel(LmsRepository &repository, PageResources &resources, AppRouter &router,
                         std::chrono::milliseconds refreshInterval = std::chrono::seconds(12),
                         QObject *parent = nullptr);

    [[nodiscard]] ContactActions *contact() { return &m_contact; }
    [[nodiscard]] bool contactLoading() const { return m_contactLoad.loading(); }
    [[nodiscard]] QString contactError() const { return m_contactLoad.errorText(); }
    [[nodiscard]] static QVariantList filters();
    [[nodiscard]] QString selectedFilter() const { return m_filter; }
    [[nodiscard]] TicketListModel *tickets() { return &m_tickets; }
    // The page's state is the ticket list's; the contact card has its own above it.
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool empty() const { return m_load.empty(m_tickets.rowCount() == 0); }
    [[nodiscard]] bool active() const { return m_active; }
    // Whether the next refresh is scheduled.
    [[nodiscard]] bool refreshing() const { return m_timer.isActive(); }

    // The page is on screen (true) or hidden (false): refreshing runs only while it is shown.
    void setActive(bool active);
    Q_INVOKABLE void selectFilter(const QString &key);
    Q_INVOKABLE void openTicket(qint64 ticketId);
    Q_INVOKABLE void newTicket();
    // Fetches the list now and starts the 12 seconds again.
    Q_INVOKABLE void reload();

signals:
    void contactChanged();
    void ticketsChanged();
    void activeChanged();

private:
    QCoro::Task<void> loadContact();
    QCoro::Task<void> fetchTickets();

    AppRouter &m_router;
    LmsRepository &m_repository;
    ContactActions m_contact;
    PageLoad m_contactLoad{[this] { emit contactChanged(); }};
    QString m_filter = QStringLiteral("active");
    TicketListModel m_tickets;
    // An answer for an earlier filter, or one that arrives after the page was hidden, is dropped.
    PageLoad m_load{[this] { emit ticketsChanged(); }};
    bool m_active = true;
    QTimer m_timer;
};

} // namespace lms
