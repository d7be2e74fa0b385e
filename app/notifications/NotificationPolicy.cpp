/*
 * Decides which notices are due by comparing fresh answers with what was seen or told before:
 * tickets with the last unread set, purchases with the previous list, meetings and instalments
 * with the clock. A matter is recorded as told whether or not its notice gets through, so one held
 * back by a switch or by the page on screen does not come up later. Instalment marks are kept in
 * the settings, the rest in members that reset clears. Every notice passes through deliver last.
 */
#include "notifications/NotificationPolicy.h"

#include "notifications/NoticeTexts.h"
#include "notifications/NotificationSettings.h"
#include "payments/PaymentStatus.h"
#include "text/IsoDateTime.h"

#include <algorithm>

namespace lms {

namespace {

// Asks whether the status opens the course, not whether it equals one text, so purchase verdicts
// from both the list and the checkout follow the same rule.
bool isPaid(const QString &status)
{
    return opensCourse(paymentStatusFromWire(status));
}

bool isFailed(const QString &status)
{
    return paymentStatusFromWire(status) == PaymentStatus::Failed;
}

// An instalment the student still has to pay: not paid, and not a transfer waiting for review.
bool stillToPay(const PurchaseInstallment &installment)
{
    // A failed attempt still counts as unpaid, so reminders continue after it.
    const PaymentStatus status = paymentStatusFromWire(installment.status);
    return status != PaymentStatus::Paid && status != PaymentStatus::AwaitingReview;
}

// A meeting moved to another time gets a new key and is announced again. Two entries with the same
// start and title share a key and produce one notice.
QString meetingKey(const MeetingEvent &meeting)
{
    return meeting.startsAt + QLatin1Char('\n') + meeting.title;
}

// Builds the location of a reply notice and also the one shownOnScreen compares with it, so the
// two always match in form.
QString ticketLocation(qint64 ticketId)
{
    return QStringLiteral("/support/%1").arg(ticketId);
}

const QString kMeetingsLocation = QStringLiteral("/meetings");
const QString kPaymentsLocation = QStringLiteral("/payments");

} // namespace

NotificationPolicy::NotificationPolicy(NotificationSettings &settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock))
{
}

void NotificationPolicy::unreadCountSeen(qint64 count)
{
    // A count of zero is a full answer, as no ticket is unread, so it serves as a baseline without
    // a list. A positive count does not say which tickets are meant and changes nothing.
    if (count <= 0) {
        m_unreadTickets.clear();
        m_ticketsKnown = true;
    }
}

QList<Notice> NotificationPolicy::ticketsSeen(const QList<SupportTicket> &tickets, const ScreenState &screen)
{
    QSet<qint64> unread;
    QList<Notice> notices;
    for (const SupportTicket &ticket : tickets) {
        if (!ticket.isUnread) {
            continue;
        }
        unread.insert(ticket.id);
        // The first list after a reset only sets the baseline. If it has 4 and 7 unread, nothing
        // is told; if the next has 7 and 9, only 9 is.
        if (m_ticketsKnown && !m_unreadTickets.contains(ticket.id)) {
            if (auto notice = deliver({NoticeKind::supportReply, NoticeTexts::supportReplyHeading(),
                                       NoticeTexts::supportReply(ticket.subject), ticketLocation(ticket.id)},
                                      screen)) {
                notices.append(*notice);
            }
        }
    }
    // Replaced, not merged: a ticket that has been read leaves the set, so a later reply to it is
    // news again.
    m_unreadTickets = unread;
    m_ticketsKnown = true;
    return notices;
}

QList<Notice> NotificationPolicy::meetingsSeen(QList<MeetingEvent> meetings, const ScreenState &screen)
{
    // The sets of told keys are left alone, so a refreshed list does not repeat its announcements.
    m_meetings = std::move(meetings);
    return meetingNotices(screen);
}

QList<Notice> NotificationPolicy::purchasesSeen(QList<PurchaseRecord> purchases, const ScreenState &screen)
{
    // The old list is kept for comparison. It is empty of a value on the first call after a reset,
    // and then no verdicts are given, since payments settled long ago would all look new.
    std::optional<QList<PurchaseRecord>> before = std::move(m_purchases);
    m_purchases = std::move(purchases);
    updateInstallmentDue();
    QList<Notice> notices;
    if (before) {
        notices = verdictNotices(*before, screen);
    }
    notices += installmentNotices(screen);
    return notices;
}

QList<Notice> NotificationPolicy::paymentStatusSeen(qint64 purchaseId, qint64 courseId, const QString &courseTitle,
                                                    const QString &status, const ScreenState &screen)
{
    const bool paid = isPaid(status);
    // Statuses that settle nothing end here without leaving a mark, so this can be called for
    // every polling answer.
    if (!paid && !isFailed(status)) {
        return {};
    }
    // The key has the same form as in verdictNotices, for example "paid-12", so whichever source
    // sees the result first tells it and the other stays silent. A failure followed by a success
    // has two keys and is told twice.
    const QString key = QStringLiteral("%1-%2").arg(paid ? "paid" : "failed").arg(purchaseId);
    if (m_verdictsTold.contains(key)) {
        return {};
    }
    m_verdictsTold.insert(key);
    const auto notice
        = deliver({NoticeKind::paymentVerdict, NoticeTexts::paymentHeading(),
                   paid ? NoticeTexts::coursePaid(courseTitle) : NoticeTexts::coursePaymentFailed(courseTitle),
                   QStringLiteral("/courses/%1").arg(courseId)},
                  screen);
    return notice ? QList<Notice>{*notice} : QList<Notice>{};
}

QList<Notice> NotificationPolicy::tick(const ScreenState &screen)
{
    // Time alone can bring an instalment into the reminder window, so the flag is worked out again
    // even when the list has not changed.
    if (m_purchases) {
        updateInstallmentDue();
    }
    return meetingNotices(screen) + installmentNotices(screen);
}

void NotificationPolicy::reset()
{
    m_ticketsKnown = false;
    m_unreadTickets.clear();
    m_meetings.clear();
    m_meetingsSoonTold.clear();
    m_meetingsStartTold.clear();
    m_purchases.reset();
    m_verdictsTold.clear();
    // The overdue and reminder marks in the settings are not touched here, so signing in again on
    // the same day does not repeat them.
    m_settings.setInstallmentDue(false);
}

QList<Notice> NotificationPolicy::meetingNotices(const ScreenState &screen)
{
    const QDateTime now = m_clock();
    QList<Notice> notices;
    for (const MeetingEvent &meeting : std::as_const(m_meetings)) {
        const QDateTime start = parseIsoDateTime(meeting.startsAt);
        // A start time that cannot be parsed gives no notice, and the remaining meetings are still
        // looked at.
        if (!start.isValid()) {
            continue;
        }
        const QString key = meetingKey(meeting);
        const qint64 secondsLeft = now.secsTo(start);
        const QString course = meeting.courseTitle.value_or(QString());
        std::optional<Notice> notice;
        // The two windows do not overlap: above zero up to and including the lead time is "soon",
        // while zero and the grace period after it is "started". A meeting first seen after the
        // grace period is passed over.
        if (secondsLeft > 0 && secondsLeft <= std::chrono::seconds(kMeetingLead).count()
            && !m_meetingsSoonTold.contains(key)) {
            m_meetingsSoonTold.insert(key);
            // Whole minutes, counted up: 9 minutes 10 seconds away reads 10.
            notice
                = deliver({NoticeKind::meeting, NoticeTexts::meetingHeading(),
                           NoticeTexts::meetingSoon(meeting.title, course, (secondsLeft + 59) / 60), kMeetingsLocation},
                          screen);
        } else if (secondsLeft <= 0 && -secondsLeft < std::chrono::seconds(kMeetingStartGrace).count()
                   && !m_meetingsStartTold.contains(key)) {
            // Marking "soon" as told as well keeps it from following the start notice if the clock
            // is set back.
            m_meetingsSoonTold.insert(key);
            m_meetingsStartTold.insert(key);
            notice = deliver({NoticeKind::meeting, NoticeTexts::meetingHeading(),
                              NoticeTexts::meetingStarted(meeting.title, course), kMeetingsLocation},
                             screen);
        }
        if (notice) {
            notices.append(*notice);
        }
    }
    return notices;
}

QList<Notice> NotificationPolicy::installmentNotices(const ScreenState &screen)
{
    if (!m_purchases) {
        return {};
    }
    const QDateTime now = m_clock();
    const QDate today = now.date();
    QList<Notice> notices;
    for (const PurchaseRecord &purchase : std::as_const(*m_purchases)) {
        for (const PurchaseInstallment &installment : purchase.installments) {
            if (!stillToPay(installment) || !installment.dueAt) {
                continue;
            }
            std::optional<Notice> notice;
            if (installment.isOverdue) {
                // Overdue is announced once per instalment, unlike the reminder below, which may
                // return each day.
                if (m_settings.overdueAnnounced(installment.id)) {
                    continue;
                }
                m_settings.setOverdueAnnounced(installment.id);
                notice = deliver({NoticeKind::installmentOverdue, NoticeTexts::installmentOverdueHeading(),
                                  NoticeTexts::installmentOverdue(installment.sequence, purchase.courseTitle),
                                  kPaymentsLocation},
                                 screen);
            } else {
                const QDateTime due = parseIsoDateTime(*installment.dueAt);
                // An unreadable due date becomes -1 and is skipped as if it were past. A date that
                // has passed is not reminded of here; the overdue notice depends on the isOverdue
                // flag, not on the clock.
                const qint64 secondsLeft = due.isValid() ? now.secsTo(due) : -1;
                if (secondsLeft < 0 || secondsLeft > kReminderDays * 24 * 3600
                    || m_settings.lastReminder(installment.id) == today) {
                    continue;
                }
                // Stored by calendar day, so the timer's many passes give at most one reminder a
                // day for each instalment.
                m_settings.setLastReminder(installment.id, today);
                // The due time is moved to the local offset before its date is taken. At +03:30,
                // 21:00 UTC is 00:30 of the next day, so at noon the sentence says tomorrow, where
                // the UTC date would have said today.
                notice = deliver(
                    {NoticeKind::installmentDue, NoticeTexts::installmentDueHeading(),
                     NoticeTexts::installmentDue(installment.sequence, purchase.courseTitle,
                                                 today.daysTo(due.toOffsetFromUtc(now.offsetFromUtc()).date())),
                     kPaymentsLocation},
                    screen);
            }
            if (notice) {
                notices.append(*notice);
            }
        }
    }
    return notices;
}

QList<Notice> NotificationPolicy::verdictNotices(const QList<PurchaseRecord> &before, const ScreenState &screen)
{
    // Holds pointers into the caller's list, which must stay unchanged while this method runs.
    QHash<qint64, const PurchaseRecord *> previous;
    for (const PurchaseRecord &purchase : before) {
        previous.insert(purchase.id, &purchase);
    }
    QList<Notice> notices;
    // Shared by all verdicts here: the key is marked before deliver, so a notice that deliver
    // holds back still counts as told.
    const auto tell = [&](const QString &key, const QString &sentence) {
        if (m_verdictsTold.contains(key)) {
            return;
        }
        m_verdictsTold.insert(key);
        if (auto notice = deliver(
                {NoticeKind::paymentVerdict, NoticeTexts::paymentHeading(), sentence, kPaymentsLocation}, screen)) {
            notices.append(*notice);
        }
    };
    for (const PurchaseRecord &purchase : std::as_const(*m_purchases)) {
        const PurchaseRecord *old = previous.value(purchase.id);
        bool installmentTold = false;
        if (old) {
            for (const PurchaseInstallment &installment : purchase.installments) {
                // Matched by id, not by position, so a reordered list makes no false changes. An
                // instalment absent from the old list gives no verdict.
                const auto was = std::find_if(old->installments.cbegin(), old->installments.cend(),
                                              [&](const PurchaseInstallment &i) { return i.id == installment.id; });
                if (installment.status == QLatin1String("paid") && was != old->installments.cend()
                    && was->status != QLatin1String("paid")) {
                    // The first instalment is the purchase itself: its verdict says so below.
                    if (installment.sequence > 1) {
                        tell(QStringLiteral("installment-%1").arg(installment.id),
                             NoticeTexts::installmentPaid(installment.sequence, purchase.courseTitle));
                        // Set even when tell stayed silent, so that the purchase's own verdict
                        // below does not report the same payment in other words.
                        installmentTold = true;
                    }
                }
            }
        }
        if (installmentTold) {
            continue;
        }
        // A purchase absent from the old list is treated as pending, so a new one that arrives
        // already paid is announced. One that arrives already failed is not, because that branch
        // also requires the old record.
        const QString oldStatus = old ? old->status : QStringLiteral("pending");
        if (isPaid(purchase.status) && !isPaid(oldStatus)) {
            tell(QStringLiteral("paid-%1").arg(purchase.id),
                 purchase.isShebaReserve() ? NoticeTexts::transferAccepted(purchase.courseTitle)
                                           : NoticeTexts::coursePaid(purchase.courseTitle));
        } else if (isFailed(purchase.status) && !isFailed(oldStatus) && old) {
            tell(QStringLiteral("failed-%1").arg(purchase.id), NoticeTexts::coursePaymentFailed(purchase.courseTitle));
        }
    }
    return notices;
}

// Reads m_purchases without a check, so callers must make sure it holds a list: tick tests it and
// purchasesSeen has just assigned it.
void NotificationPolicy::updateInstallmentDue()
{
    const QDateTime now = m_clock();
    bool due = false;
    for (const PurchaseRecord &purchase : std::as_const(*m_purchases)) {
        for (const PurchaseInstallment &installment : purchase.installments) {
            if (!stillToPay(installment) || !installment.dueAt) {
                continue;
            }
            const QDateTime at = parseIsoDateTime(*installment.dueAt);
            // There is no lower bound here, unlike in installmentNotices: two hours past due gives
            // -7200, which is under the limit and counts as due.
            due = due || installment.isOverdue || (at.isValid() && now.secsTo(at) <= kReminderDays * 24 * 3600);
        }
    }
    // Written on each pass, false included, so paying the last due instalment clears the flag.
    m_settings.setInstallmentDue(due);
}

bool NotificationPolicy::shownOnScreen(const Notice &notice, const ScreenState &screen) const
{
    switch (notice.kind) {
    case NoticeKind::supportReply:
        // Only the page of this very ticket hides the notice; the list of tickets or another
        // ticket's page does not.
        return screen.page == Page::ticketDetail && screen.ticketId
            && ticketLocation(*screen.ticketId) == notice.location;
    case NoticeKind::meeting:
        return screen.page == Page::meetings;
    case NoticeKind::installmentDue:
    case NoticeKind::installmentOverdue:
        return screen.page == Page::payments;
    case NoticeKind::paymentVerdict:
        // The student looks at the window, where the checkout or the payments page tells him.
        return screen.windowActive;
    }
    return false;
}

std::optional<Notice> NotificationPolicy::deliver(Notice notice, const ScreenState &screen) const
{
    // Checked before the lock text goes in, so a switched-off kind stays silent under the lock
    // too.
    if (!m_settings.enabled(notice.kind) || shownOnScreen(notice, screen)) {
        return std::nullopt;
    }
    // Only the texts are replaced. Kind and location stay, so activating the neutral notice still
    // leads to its page.
    if (screen.locked) {
        notice.heading = NoticeTexts::lockedHeading();
        notice.sentence = NoticeTexts::lockedSentence();
    }
    return notice;
}

} // namespace lms
