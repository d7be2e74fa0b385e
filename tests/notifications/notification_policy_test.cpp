// When the policy tells the student something, on a clock the test moves, over records as the
// server sends them.
#include "notifications/NoticeTexts.h"
#include "notifications/NotificationPolicy.h"
#include "notifications/NotificationSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace lms;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00+03:30"), Qt::ISODate);

// The offset is 3 * 3600 + 1800 = 12600 s, or +03:30. Only the notation changes, the instant stays
// the same, so any QDateTime can be passed in.
QString iso(const QDateTime &at)
{
    return at.toOffsetFromUtc(3 * 3600 + 1800).toString(Qt::ISODateWithMs);
}

// Gives each test its own settings file, a clock it can set and builders for server records.
// Settings and policy are created on first use, so a test can change a setting before the policy
// exists. Members are destroyed in reverse order of declaration: the policy first, then the
// settings it was built with, and the temporary folder last.
class PolicyTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a folder
    // for its settings file.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    NotificationSettings &settings()
    {
        if (!m_settings) {
            m_settings = std::make_unique<NotificationSettings>(folder.filePath(QStringLiteral("settings.ini")));
        }
        return *m_settings;
    }
    NotificationPolicy &policy()
    {
        if (!m_policy) {
            // The clock captures this and reads now at every call, so assigning now moves the time
            // for a policy that already exists.
            m_policy = std::make_unique<NotificationPolicy>(settings(), [this] { return now; });
        }
        return *m_policy;
    }
    // The same settings file read again, as the next run reads it.
    void nextRun()
    {
        // The policy goes first because it was built on the settings object. The folder and now
        // stay, so what the next run remembers can only come from the file.
        m_policy.reset();
        m_settings.reset();
    }

    static MeetingEvent meeting(const QString &title, const QDateTime &start,
                                std::optional<QString> course = QStringLiteral("آموزش پایتون"))
    {
        return {title, QString(), QStringLiteral("https://meet.example.com/x"), iso(start), std::move(course)};
    }
    // The overdue flag is set by the caller and not worked out from the due date, so a past date
    // alone does not make an instalment overdue here. canPay is false only for "paid"; an
    // instalment awaiting review still has it true.
    static PurchaseInstallment installment(qint64 id, qint64 sequence, const QDateTime &due,
                                           const QString &status = QStringLiteral("pending"), bool overdue = false)
    {
        PurchaseInstallment item;
        item.id = id;
        item.sequence = sequence;
        item.amountToman = 600000;
        item.status = status;
        item.dueAt = iso(due);
        item.isOverdue = overdue;
        item.canPay = status != QLatin1String("paid");
        return item;
    }
    static PurchaseRecord purchase(qint64 id, const QString &course, QList<PurchaseInstallment> installments,
                                   const QString &status = QStringLiteral("partial"))
    {
        PurchaseRecord record;
        record.id = id;
        record.courseTitle = course;
        record.status = status;
        // The size has to be read before the next line moves the list away.
        record.planMonths = installments.size();
        record.installments = std::move(installments);
        return record;
    }
    static SupportTicket ticket(qint64 id, const QString &subject, bool unread)
    {
        SupportTicket item;
        item.id = id;
        item.subject = subject;
        item.isUnread = unread;
        return item;
    }

    QTemporaryDir folder;
    QDateTime now = kStart;
    // The last two flags say whether the window is in front and whether the idle lock is on. This
    // default is a background window on a page unrelated to the notices, so neither the page nor
    // the lock holds anything back.
    ScreenState away{Page::catalog, std::nullopt, false, false};

private:
    std::unique_ptr<NotificationSettings> m_settings;
    std::unique_ptr<NotificationPolicy> m_policy;
};

// meetingsSeen hands over the list once, and the later tick calls work from that remembered list
// with only the clock moving.
TEST_F(PolicyTest, AMeetingIsToldTenMinutesBeforeAndAtItsStartOnceEach)
{
    const QDateTime start = kStart.addSecs(25 * 60);
    const QList<MeetingEvent> meetings{meeting(QStringLiteral("رفع اشکال"), start)};
    EXPECT_TRUE(policy().meetingsSeen(meetings, away).isEmpty()) << "25 minutes away is too early";

    struct Step {
        qint64 secondsBeforeStart;
        int told;
        const char *why;
    };
    // The steps build on each other and must stay in order: a 0 at 590 or 60 seconds holds only
    // because 600 was already told. Both edges are inclusive: 601 s is silent, 600 s tells, and 0
    // s tells the start as a second, separate notice.
    const Step steps[] = {
        {601, 0, "just outside the 10 minutes"},
        {600, 1, "10 minutes away"},
        {590, 0, "the next tick"},
        {60, 0, "a minute before: already told"},
        {0, 1, "the start"},
        {-30, 0, "after the start: already told"},
    };
    for (const Step &step : steps) {
        now = start.addSecs(-step.secondsBeforeStart);
        const QList<Notice> told = policy().tick(away);
        // The size is asserted before constFirst is used, which needs a list that is not empty.
        ASSERT_EQ(told.size(), step.told) << step.why;
        if (step.told == 1) {
            EXPECT_EQ(told.constFirst().kind, NoticeKind::meeting);
            EXPECT_EQ(told.constFirst().location, QStringLiteral("/meetings"));
        }
    }
    // The list fetched again changes nothing of what was told.
    EXPECT_TRUE(policy().meetingsSeen(meetings, away).isEmpty());
}

TEST_F(PolicyTest, MeetingSentencesNameTheMeetingAndTheCourse)
{
    now = kStart;
    // The meeting is 550 s away, a little over 9 minutes, and the sentence says 10: the remaining
    // time is rounded up to whole minutes.
    const QList<Notice> soon
        = policy().meetingsSeen({meeting(QStringLiteral("رفع اشکال"), kStart.addSecs(9 * 60 + 10))}, away);
    ASSERT_EQ(soon.size(), 1);
    EXPECT_EQ(
        soon.constFirst().sentence,
        QStringLiteral(
            "جلسهٔ «رفع اشکال» دورهٔ «آموزش پایتون» تا 10 دقیقهٔ دیگر شروع می‌شود."));

    // A meeting of no course, found only after it began: only its start is told.
    now = kStart.addSecs(3600);
    // This one began 120 s ago and is still announced, but as a single notice: the missed
    // ten-minute warning is not made up for. The next case began 40 minutes ago and is too old
    // even for that.
    const QList<Notice> started
        = policy().meetingsSeen({meeting(QStringLiteral("معرفی ترم"), kStart.addSecs(3600 - 120), std::nullopt)}, away);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.constFirst().sentence,
              QStringLiteral("جلسهٔ «معرفی ترم» هم‌اکنون شروع شد."));

    // Long begun: nothing.
    EXPECT_TRUE(
        policy().meetingsSeen({meeting(QStringLiteral("دیروز"), kStart.addSecs(3600 - 40 * 60))}, away).isEmpty());
}

// What was told is remembered per instalment and outlives a restart through the settings file. A
// due reminder may come again on a later day, an overdue notice may not, even though the record
// still says overdue.
TEST_F(PolicyTest, AnInstalmentDueWithinThreeDaysIsRemindedOnceADayAndAnOverdueOneOnce)
{
    const QDateTime due = kStart.addDays(2);
    // Of the five instalments only 72, due in two days, and 82, flagged overdue, may speak. The
    // paid ones are past due without the flag, and 83 is 29 days away.
    const QList<PurchaseRecord> purchases{
        purchase(7, QStringLiteral("طراحی با فیگما"),
                 {installment(71, 1, kStart.addDays(-30), QStringLiteral("paid")), installment(72, 2, due)}),
        purchase(8, QStringLiteral("ریاضیات گسسته"),
                 {installment(81, 1, kStart.addDays(-31), QStringLiteral("paid")),
                  installment(82, 2, kStart.addDays(-1), QStringLiteral("pending"), true),
                  installment(83, 3, kStart.addDays(29))}),
    };
    QList<Notice> told = policy().purchasesSeen(purchases, away);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0].kind, NoticeKind::installmentDue);
    EXPECT_EQ(told[0].sentence,
              QStringLiteral(
                  "قسط 2 دورهٔ «طراحی با فیگما» 2 روز دیگر سررسید می‌شود."));
    EXPECT_EQ(told[0].location, QStringLiteral("/payments"));
    EXPECT_EQ(told[1].kind, NoticeKind::installmentOverdue);
    EXPECT_EQ(
        told[1].sentence,
        QStringLiteral(
            "سررسید قسط 2 دورهٔ «ریاضیات گسسته» گذشته است و درس‌های دوره تا پرداخت آن قفل می‌مانند."));

    now = kStart.addSecs(8 * 3600);
    EXPECT_TRUE(policy().purchasesSeen(purchases, away).isEmpty()) << "the same day";
    EXPECT_TRUE(policy().tick(away).isEmpty());

    // The next run on the same day remembers both; the next day reminds again, once.
    nextRun();
    // Besides showing that both notices are remembered, this call gives the new policy its list;
    // the tick after it would otherwise have no purchases to look at.
    EXPECT_TRUE(policy().purchasesSeen(purchases, away).isEmpty());
    now = kStart.addDays(1);
    // One day later instalment 72 is a day away, so the wording changes to "tomorrow". A size of 1
    // also shows that the overdue instalment 82 stays silent.
    told = policy().tick(away);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(
        told[0].sentence,
        QStringLiteral("قسط 2 دورهٔ «طراحی با فیگما» فردا سررسید می‌شود."));
    EXPECT_TRUE(policy().tick(away).isEmpty());
}

// The reminder setting starts off and is switched on by the policy when an instalment comes within
// range. A choice made by the student overrides that from then on and is kept across runs.
TEST_F(PolicyTest, TheDailyReminderFollowsADueInstalmentUntilTheStudentDecides)
{
    EXPECT_FALSE(settings().installmentReminder()) << "nothing due yet";
    EXPECT_TRUE(settings().supportReplies());
    EXPECT_TRUE(settings().meetings());
    EXPECT_TRUE(settings().installmentOverdue());
    EXPECT_TRUE(settings().paymentVerdicts());

    const QList<PurchaseRecord> farOff{purchase(7, QStringLiteral("فیگما"), {installment(72, 2, kStart.addDays(9))})};
    EXPECT_TRUE(policy().purchasesSeen(farOff, away).isEmpty());
    EXPECT_FALSE(settings().installmentReminder());
    // Due on day 9 and now on day 7 leaves 2 days, inside the three-day range. A tick alone is
    // enough to notice this; no new list is needed.
    now = kStart.addDays(7);
    EXPECT_EQ(policy().tick(away).size(), 1) << "due in 2 days: the reminder turns on by itself";
    EXPECT_TRUE(settings().installmentReminder());

    settings().setInstallmentReminder(false);
    // One day before the due date a fresh reminder would be owed, so the silence comes from the
    // setting. It also shows that the policy does not switch the reminder back on.
    now = kStart.addDays(8);
    EXPECT_TRUE(policy().tick(away).isEmpty()) << "turned off by the student";
    nextRun();
    EXPECT_FALSE(settings().installmentReminder()) << "the choice is kept";
}

// Both are due tomorrow, well within range, so only the status keeps them quiet. The one awaiting
// review still has canPay true, which means canPay alone cannot decide who is reminded.
TEST_F(PolicyTest, APaidOrReviewedInstalmentIsNotReminded)
{
    const QList<PurchaseRecord> purchases{
        purchase(7, QStringLiteral("فیگما"),
                 {installment(72, 2, kStart.addDays(1), QStringLiteral("paid")),
                  installment(73, 3, kStart.addDays(1), QStringLiteral("awaiting_review"))})};
    EXPECT_TRUE(policy().purchasesSeen(purchases, away).isEmpty());
}

// A reply is noticed by a ticket turning from read to unread between two lists. A ticket that
// stays unread is therefore told once, and has to be seen as read before it can be told again.
TEST_F(PolicyTest, ANewlyUnreadTicketIsToldOnceAndNotWhileItsConversationIsOpen)
{
    const SupportTicket old = ticket(1, QStringLiteral("مشکل جلسه سوم"), true);
    // The first list of the run only records what is already unread.
    EXPECT_TRUE(policy().ticketsSeen({old}, away).isEmpty());

    const SupportTicket answered = ticket(2, QStringLiteral("فاکتور رسمی"), true);
    QList<Notice> told = policy().ticketsSeen({old, answered}, away);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].sentence, QStringLiteral("پشتیبانی به تیکت «فاکتور رسمی» پاسخ داد."));
    EXPECT_EQ(told[0].location, QStringLiteral("/support/2"));
    EXPECT_TRUE(policy().ticketsSeen({old, answered}, away).isEmpty()) << "still the same reply";

    // Read, then answered again while its conversation is on screen: nothing; another ticket's
    // conversation does not hide it.
    policy().ticketsSeen({old, ticket(2, QStringLiteral("فاکتور رسمی"), false)}, away);
    // The open conversation is matched by ticket id, so being on ticket 2 hides replies to ticket
    // 2 only.
    const ScreenState onTicket2{Page::ticketDetail, 2, true, false};
    EXPECT_TRUE(policy().ticketsSeen({old, answered}, onTicket2).isEmpty());
    // A count of zero means every ticket has been read. It clears the remembered unread ones, so
    // ticket 2 counts as newly unread in the next list.
    policy().unreadCountSeen(0);
    const ScreenState onTicket1{Page::ticketDetail, 1, true, false};
    EXPECT_EQ(policy().ticketsSeen({answered}, onTicket1).size(), 1);
}

// Normally the first list of a run is only recorded. A zero count seen before it already serves as
// the starting point, so an unread ticket in that first list must be new.
TEST_F(PolicyTest, AReplyToTheFirstTicketAfterANoughtCountIsTold)
{
    policy().unreadCountSeen(0);
    EXPECT_EQ(policy().ticketsSeen({ticket(5, QStringLiteral("ورود"), true)}, away).size(), 1);
}

// The meeting is 300 s away and the instalment is due tomorrow, so both would be told elsewhere.
// The page suppresses the notice but still marks it as told, which is why leaving the page does
// not bring it up late.
TEST_F(PolicyTest, NothingIsToldOnThePageThatShowsIt)
{
    const QList<MeetingEvent> meetings{meeting(QStringLiteral("رفع اشکال"), kStart.addSecs(300))};
    const ScreenState onMeetings{Page::meetings, std::nullopt, true, false};
    EXPECT_TRUE(policy().meetingsSeen(meetings, onMeetings).isEmpty());
    EXPECT_TRUE(policy().meetingsSeen(meetings, away).isEmpty()) << "seen there, not told later";

    const QList<PurchaseRecord> purchases{
        purchase(7, QStringLiteral("فیگما"), {installment(72, 2, kStart.addDays(1))})};
    const ScreenState onPayments{Page::payments, std::nullopt, true, false};
    EXPECT_TRUE(policy().purchasesSeen(purchases, onPayments).isEmpty());
}

// A switched-off kind is still recorded as told, so switching it on again does not release a
// backlog of old notices.
TEST_F(PolicyTest, AKindSwitchedOffIsNotToldAndStaysToldWhenSwitchedOnAgain)
{
    settings().setMeetings(false);
    const QList<MeetingEvent> meetings{meeting(QStringLiteral("رفع اشکال"), kStart.addSecs(300))};
    EXPECT_TRUE(policy().meetingsSeen(meetings, away).isEmpty());
    settings().setMeetings(true);
    EXPECT_TRUE(policy().meetingsSeen(meetings, away).isEmpty());

    settings().setSupportReplies(false);
    // Without this zero count the first list would be silent anyway, and the result would say
    // nothing about the switch.
    policy().unreadCountSeen(0);
    EXPECT_TRUE(policy().ticketsSeen({ticket(5, QStringLiteral("ورود"), true)}, away).isEmpty());
    nextRun();
    EXPECT_FALSE(settings().supportReplies()) << "kept in the settings file";
}

// The lock does not hold the notice back; it replaces heading and sentence with neutral ones, so
// the meeting's title cannot be read from a locked screen.
TEST_F(PolicyTest, UnderTheIdleLockEveryNoticeIsContentFree)
{
    const ScreenState locked{Page::catalog, std::nullopt, false, true};
    const QList<Notice> told
        = policy().meetingsSeen({meeting(QStringLiteral("رفع اشکال"), kStart.addSecs(300))}, locked);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].heading, NoticeTexts::lockedHeading());
    EXPECT_EQ(told[0].sentence, QStringLiteral("پیام تازه‌ای دارید."));
    EXPECT_FALSE(told[0].sentence.contains(QStringLiteral("رفع اشکال")));
}

// Verdicts come from comparing a purchase list with the previous one, or from the checkout's
// status polling. Both ways share one memory of what was told, keyed by the purchase id.
TEST_F(PolicyTest, PaymentVerdictsAreToldOnlyWhileTheWindowIsInTheBackground)
{
    const ScreenState inFront{Page::payments, std::nullopt, true, false};
    // The open instalment is due in 9 days, outside the reminder range, so only verdicts can
    // appear in the lists below.
    const QList<PurchaseRecord> before{
        purchase(
            7, QStringLiteral("فیگما"),
            {installment(71, 1, kStart.addDays(-30), QStringLiteral("paid")), installment(72, 2, kStart.addDays(9))}),
        purchase(9, QStringLiteral("عکاسی"), {}, QStringLiteral("pending")),
    };
    EXPECT_TRUE(policy().purchasesSeen(before, away).isEmpty()) << "the first list is only recorded";

    QList<PurchaseRecord> after = before;
    // Instalment and purchase both turn "paid", yet only one notice is expected for purchase 7:
    // the instalment's own. Purchase 9 has no instalments, so its verdict comes from the purchase
    // status, with the source choosing the deposit wording.
    after[0].installments[1].status = QStringLiteral("paid");
    after[0].status = QStringLiteral("paid");
    after[1].status = QStringLiteral("paid");
    after[1].source = QStringLiteral("sheba_reserve");
    QList<Notice> told = policy().purchasesSeen(after, away);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0].sentence, QStringLiteral("پرداخت قسط 2 دورهٔ «فیگما» تأیید شد."));
    EXPECT_EQ(told[1].sentence, QStringLiteral("واریز شبای دورهٔ «عکاسی» تأیید شد."));
    EXPECT_TRUE(policy().purchasesSeen(after, away).isEmpty());

    // The checkout's polling: told once, whichever way it arrives; not while the window is in front.
    EXPECT_TRUE(policy().paymentStatusSeen(11, 3, QStringLiteral("ریاضی"), QStringLiteral("pending"), away).isEmpty());
    EXPECT_TRUE(policy().paymentStatusSeen(11, 3, QStringLiteral("ریاضی"), QStringLiteral("paid"), inFront).isEmpty());
    // Purchase 12 was never seen pending, so a final status is told even when it is the first one
    // to arrive. The second argument is the course id, which ends up in the location.
    told = policy().paymentStatusSeen(12, 3, QStringLiteral("ریاضی"), QStringLiteral("failed"), away);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].sentence, QStringLiteral("پرداخت دورهٔ «ریاضی» ناموفق بود."));
    EXPECT_EQ(told[0].location, QStringLiteral("/courses/3"));
    QList<PurchaseRecord> withFailed = after;
    withFailed.append(purchase(12, QStringLiteral("ریاضی"), {}, QStringLiteral("pending")));
    // Records purchase 12 as pending first, so that the next list holds a real change to "failed".
    // It is silent only because the checkout already told that id.
    policy().purchasesSeen(withFailed, away);
    withFailed.last().status = QStringLiteral("failed");
    EXPECT_TRUE(policy().purchasesSeen(withFailed, away).isEmpty()) << "already told by the checkout";
}

TEST(NoticeTexts, ServerNamesAreCleanedAndNeverExpandedOrShortenedMidSentence)
{
    struct Case {
        QString in;
        QString out;
    };
    // Runs of whitespace become one space and the ends are trimmed, while the zero-width joiner
    // inside a Persian word is kept. Direction controls vanish without a gap, but the control
    // character U+0007 becomes a space. Of 70 letters 59 remain, and with the ellipsis the name is
    // 60 characters long.
    const Case cases[] = {
        {QStringLiteral("  دوره‌های\nپایتون\t "), QStringLiteral("دوره‌های پایتون")},
        {QStringLiteral("a\u202Eb\u2066c"), QStringLiteral("abc")},
        {QStringLiteral("x\u0007y"), QStringLiteral("x y")},
        {QString(70, QChar(0x0628)), QString(59, QChar(0x0628)) + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoticeTexts::name(c.in), c.out) << c.in.toStdString();
    }
    // A "%1" in a title stays as typed: it is not a place for the next value.
    EXPECT_EQ(NoticeTexts::meetingSoon(QStringLiteral("%2 و %3"), QStringLiteral("%1"), 5),
              QStringLiteral(
                  "جلسهٔ «%2 و %3» دورهٔ «%1» تا 5 دقیقهٔ دیگر شروع می‌شود."));
}

} // namespace
