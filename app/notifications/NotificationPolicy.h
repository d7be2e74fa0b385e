#pragma once

#include "AppExport.h"
#include "notifications/NoticeKind.h"
#include "records/LearningRecords.h"
#include "records/PurchaseRecords.h"
#include "records/SupportRecords.h"
#include "routing/RouteTable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace lms {

class NotificationSettings;

// What the window shows when a notice is due.
struct ScreenState {
    Page page = Page::login;
    std::optional<qint64> ticketId;
    bool windowActive = false;
    // The idle lock holds: a notice tells that something came, never what.
    bool locked = false;
};

// Decides which desktop notices the records the client already fetched call for, and when:
// a staff reply newly unread, a meeting 10 minutes before and at its start, an instalment due
// within 3 days (once a day) or overdue (once), and a payment's verdict while the window is
// in the background. Nothing is told twice, nothing of a kind switched off, nothing the page
// on screen already shows. Each call answers the notices to send now.
class LMS_APP_EXPORT NotificationPolicy {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::minutes kMeetingLead{10};
    // A meeting that began longer ago than this is not announced any more.
    static constexpr std::chrono::minutes kMeetingStartGrace{15};
    static constexpr qint64 kReminderDays = 3;

    explicit NotificationPolicy(NotificationSettings &settings, Clock clock = &QDateTime::currentDateTime);

    // The unread count the server answered; 0 means every reply has been read.
    void unreadCountSeen(qint64 count);
    // The student's tickets, fetched when the unread count changed. The first list of a run
    // only records what is already unread.
    QList<Notice> ticketsSeen(const QList<SupportTicket> &tickets, const ScreenState &screen);
    QList<Notice> meetingsSeen(QList<MeetingEvent> meetings, const ScreenState &screen);
    QList<Notice> purchasesSeen(QList<PurchaseRecord> purchases, const ScreenState &screen);
    // A gateway payment's status as the checkout polled it.
    QList<Notice> paymentStatusSeen(qint64 purchaseId, qint64 courseId, const QString &courseTitle,
                                    const QString &status, const ScreenState &screen);
    // Time has passed: meetings and due dates are looked at again.
    QList<Notice> tick(const ScreenState &screen);
    // Signed out: the student's lists and this run's memory are dropped.
    void reset();

private:
    QList<Notice> meetingNotices(const ScreenState &screen);
    QList<Notice> installmentNotices(const ScreenState &screen);
    QList<Notice> verdictNotices(const QList<PurchaseRecord> &before, const ScreenState &screen);
    void updateInstallmentDue();
    // The notice as sent, or none when its kind is off or the screen already shows it.
    std::optional<Notice> deliver(Notice notice, const ScreenState &screen) const;
    [[nodiscard]] bool shownOnScreen(const Notice &notice, const ScreenState &screen) const;

    NotificationSettings &m_settings;
    Clock m_clock;
    bool m_ticketsKnown = false;
    QSet<qint64> m_unreadTickets;
    QList<MeetingEvent> m_meetings;
    QSet<QString> m_meetingsSoonTold;
    QSet<QString> m_meetingsStartTold;
    std::optional<QList<PurchaseRecord>> m_purchases;
    QSet<QString> m_verdictsTold;
};

} // namespace lms
