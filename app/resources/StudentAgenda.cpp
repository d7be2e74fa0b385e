/*
 * Keeps two lists, meetings and purchases, filled by pages or by fetches that a timer starts. Both
 * routes end in the offer methods, which store the list, restart its freshness deadline and only
 * then signal. A fetch is a detached coroutine that carries the generation it started under;
 * stop() raises that number, so an earlier answer is discarded.
 */
#include "resources/StudentAgenda.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "repository/LmsRepository.h"

#include <QPointer>

namespace lms {

StudentAgenda::StudentAgenda(LmsRepository &repository, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_repository(repository), m_interval(interval)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &StudentAgenda::refreshStale);
}

void StudentAgenda::start()
{
    if (m_timer.isActive()) {
        return;
    }
    m_timer.start();
    // The first tick comes a full interval later, so the first check is made here. It must follow
    // the timer's start, since refreshStale() does nothing while the timer is idle.
    refreshStale();
}

void StudentAgenda::stop()
{
    m_timer.stop();
    ++m_generation;
    m_meetings.reset();
    m_purchases.reset();
    m_meetingsFresh = QDeadlineTimer(QDeadlineTimer::Forever);
    m_purchasesFresh = QDeadlineTimer(QDeadlineTimer::Forever);
    // Cleared so that a new start() can fetch at once; outdated coroutines return before they
    // touch these flags again.
    m_meetingsFetching = false;
    m_purchasesFetching = false;
}

void StudentAgenda::offerMeetings(QList<MeetingEvent> meetings)
{
    m_meetings = std::move(meetings);
    m_meetingsFresh = QDeadlineTimer(m_interval);
    emit meetingsChanged();
}

void StudentAgenda::offerPurchases(QList<PurchaseRecord> purchases)
{
    m_purchases = std::move(purchases);
    m_purchasesFresh = QDeadlineTimer(m_interval);
    emit purchasesChanged();
}

// With a 5 minute interval, a list offered at minute 3 is still fresh at the tick of minute 5 and
// is fetched at minute 10.
void StudentAgenda::refreshStale()
{
    if (!m_timer.isActive()) {
        return;
    }
    // A list never fetched has a deadline of forever; it is stale too.
    if (!m_meetingsFetching && (!m_meetings || m_meetingsFresh.hasExpired())) {
        runDetached(fetchMeetings(m_generation), lcResources(), "meetings for reminders");
    }
    if (!m_purchasesFetching && (!m_purchases || m_purchasesFresh.hasExpired())) {
        runDetached(fetchPurchases(m_generation), lcResources(), "purchases for reminders");
    }
}

QCoro::Task<void> StudentAgenda::fetchMeetings(quint64 generation)
{
    QPointer<StudentAgenda> self(this);
    m_meetingsFetching = true;
    std::optional<QList<MeetingEvent>> answer;
    try {
        answer = co_await m_repository.studentMeetings();
    } catch (const std::exception &e) {
        qCInfo(lcResources) << "meetings not fetched:" << e.what();
    }
    // The order matters: once self is null, m_generation can no longer be read.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_meetingsFetching = false;
    // A failure leaves the list and its deadline as they were, so a stale list is tried again at
    // the next tick.
    if (answer) {
        offerMeetings(std::move(*answer));
    }
}

QCoro::Task<void> StudentAgenda::fetchPurchases(quint64 generation)
{
    QPointer<StudentAgenda> self(this);
    m_purchasesFetching = true;
    std::optional<QList<PurchaseRecord>> answer;
    try {
        answer = co_await m_repository.myPurchases();
    } catch (const std::exception &e) {
        qCInfo(lcResources) << "purchases not fetched:" << e.what();
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    m_purchasesFetching = false;
    if (answer) {
        offerPurchases(std::move(*answer));
    }
}

} // namespace lms
