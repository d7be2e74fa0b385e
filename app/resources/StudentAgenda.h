#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"
#include "records/PurchaseRecords.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace lms {

class LmsRepository;

// A payment's status as the checkout's polling read it.
struct PaymentStatusSeen {
    qint64 purchaseId = 0;
    qint64 courseId = 0;
    QString courseTitle;
    QString status;
};

// The student's meetings and purchases, kept for the whole signed-in run so that reminders
// need no requests of their own: the pages hand over every list they fetch, and a list no page
// has fetched for 5 minutes is fetched here.
class LMS_APP_EXPORT StudentAgenda : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::minutes kRefreshInterval{5};

    explicit StudentAgenda(LmsRepository &repository, std::chrono::milliseconds interval = kRefreshInterval,
                           QObject *parent = nullptr);

    // Signed in: the lists are fetched now unless a page just did, then kept fresh.
    void start();
    // Signed out: the lists are dropped and nothing more is fetched.
    void stop();
    [[nodiscard]] bool running() const { return m_timer.isActive(); }

    [[nodiscard]] const std::optional<QList<MeetingEvent>> &meetings() const { return m_meetings; }
    [[nodiscard]] const std::optional<QList<PurchaseRecord>> &purchases() const { return m_purchases; }

    // A page fetched the list: it is the newest, and the next fetch here waits 5 minutes more.
    void offerMeetings(QList<MeetingEvent> meetings);
    void offerPurchases(QList<PurchaseRecord> purchases);
    void offerPaymentStatus(const PaymentStatusSeen &seen) { emit paymentStatusSeen(seen); }

    // Fetches each list that is older than the interval.
    void refreshStale();

signals:
    void meetingsChanged();
    void purchasesChanged();
    void paymentStatusSeen(const lms::PaymentStatusSeen &seen);

private:
    QCoro::Task<void> fetchMeetings(quint64 generation);
    QCoro::Task<void> fetchPurchases(quint64 generation);

    LmsRepository &m_repository;
    std::chrono::milliseconds m_interval;
    QTimer m_timer;
    std::optional<QList<MeetingEvent>> m_meetings;
    std::optional<QList<PurchaseRecord>> m_purchases;
    QDeadlineTimer m_meetingsFresh{QDeadlineTimer::Forever};
    QDeadlineTimer m_purchasesFresh{QDeadlineTimer::Forever};
    bool m_meetingsFetching = false;
    bool m_purchasesFetching = false;
    // Answers that arrive after a sign-out are dropped.
    quint64 m_generation = 0;
};

} // namespace lms
