// Sends one desktop notification of the kind named on the command line, worded and built by the
// client's own policy and notifier, to the session's real notification service; for
// scripts/notification-screenshots.
#include "notifications/FreedesktopNotifier.h"
#include "notifications/NotificationPolicy.h"
#include "notifications/NotificationSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace lms;

namespace {

// Qt::ISODate drops the milliseconds, and a local time is written without a UTC offset.
QString iso(const QDateTime &at)
{
    return at.toString(Qt::ISODate);
}

// Builds a purchase with a single instalment whose id is derived from both numbers: purchase 2
// with sequence 2 gives 22, purchase 3 gives 32. The overdue flag is taken as given and not worked
// out from the due date, so callers must keep the two consistent.
PurchaseRecord purchase(qint64 id, const QString &course, const QString &status, qint64 sequence,
                        const QString &installmentStatus, const QDateTime &due, bool overdue)
{
    PurchaseInstallment installment;
    installment.id = id * 10 + sequence;
    installment.sequence = sequence;
    installment.status = installmentStatus;
    installment.dueAt = iso(due);
    installment.isOverdue = overdue;
    PurchaseRecord record;
    record.id = id;
    record.courseTitle = course;
    record.status = status;
    record.installments = {installment};
    return record;
}

// Feeds the policy the one observation that belongs to the kind and hands back what it decides to
// tell. An unknown or empty kind falls through to an empty list, which main() answers with the
// usage text.
QList<Notice> noticesOf(const QString &kind, NotificationPolicy &policy, const QDateTime &now)
{
    // The last flag is the only difference between "locked" and "meeting-soon": both report the
    // same meeting below.
    const ScreenState away{Page::catalog, std::nullopt, false, kind == QLatin1String("locked")};
    if (kind == QLatin1String("reply")) {
        // A count of zero is reported first, so the unread ticket comes after a known state with
        // nothing unread.
        policy.unreadCountSeen(0);
        SupportTicket ticket;
        ticket.id = 12;
        ticket.subject = QStringLiteral("مشکل در اجرای برنامهٔ جلسه سوم");
        ticket.isUnread = true;
        return policy.ticketsSeen({ticket}, away);
    }
    if (kind == QLatin1String("meeting-soon") || kind == QLatin1String("locked")) {
        return policy.meetingsSeen(
            {{QStringLiteral("رفع اشکال پایتون"), QString(), QString(), iso(now.addSecs(10 * 60)),
              QStringLiteral("مبانی برنامه‌نویسی پایتون")}},
            away);
    }
    if (kind == QLatin1String("meeting-start")) {
        return policy.meetingsSeen({{QStringLiteral("نقد پروژه‌های فیگما"), QString(), QString(),
                                     iso(now), QStringLiteral("طراحی رابط کاربری با فیگما")}},
                                   away);
    }
    if (kind == QLatin1String("due")) {
        return policy.purchasesSeen(
            {purchase(2, QStringLiteral("طراحی رابط کاربری با فیگما"), QStringLiteral("partial"), 2,
                      QStringLiteral("pending"), now.addDays(2), false)},
            away);
    }
    if (kind == QLatin1String("overdue")) {
        return policy.purchasesSeen({purchase(3, QStringLiteral("ریاضیات گسسته برای کنکور"), QStringLiteral("partial"),
                                              2, QStringLiteral("pending"), now.addDays(-1), true)},
                                    away);
    }
    if (kind == QLatin1String("verdict")) {
        return policy.paymentStatusSeen(41, 5, QStringLiteral("عکاسی موبایل"), QStringLiteral("paid"), away);
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir folder;
    NotificationSettings settings(folder.filePath(QStringLiteral("settings.ini")));
    // Read once and shared with the policy's clock, so the times built from it and the policy's
    // idea of now cannot drift apart. Only the dropped milliseconds differ: at 12:00:00.700 the
    // meeting is written as 12:10:00, 599.3 s away.
    const QDateTime now = QDateTime::currentDateTime();
    NotificationPolicy policy(settings, [now] { return now; });
    const QList<Notice> notices = noticesOf(kind, policy, now);
    if (notices.isEmpty()) {
        std::fprintf(stderr,
                     "usage: notification_showcase reply|meeting-soon|meeting-start|due|overdue|verdict|locked\n");
        return 2;
    }
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QStringLiteral("tarnik-lms"));
    for (const Notice &notice : notices) {
        notifier.show(notice);
    }
    // Bus answers are handled only while the event loop runs, so it gets 800 ms before openCount()
    // is compared. Exit code 0 means as many open notifications as notices, 1 a different number,
    // 2 nothing to send.
    QTimer::singleShot(800, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    return notifier.openCount() == notices.size() ? 0 : 1;
}
