// Desktop notifications end to end: the client's own services against the embedded server
// (support answering after a delay, a meeting 10 minutes away, instalments due in 2 days and
// overdue), and the desktop's notification service played by a fake on a private D-Bus session
// that records what it is sent and clicks what the test asks.
#include "ClientAgainstServer.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "notifications/FreedesktopNotifier.h"
#include "notifications/NotificationCenter.h"
#include "notifications/NotificationSettings.h"
#include "repository/LmsRepository.h"
#include "resources/StudentAgenda.h"
#include "session/SessionNotifier.h"
#include "shell/UnreadTicketsPoller.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>

using namespace lms;
using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

namespace {

// The parts of one Notify call that the tests look at. The last two come from the hints map and
// are empty when the client sent no such hint.
struct Received {
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QString category;
    QString desktopEntry;
};

// The desktop's notification service: what org.freedesktop.Notifications receives, and the
// student's click on one of them.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // In order of arrival; closing a notification does not remove it, and the ids given out by
    // Notify() depend on that.
    QList<Received> received;
    QList<QVariantMap> badges;
    QStringList badgeUris;

    // The handle must be for the connection that owns the service name, since the signals are sent
    // through it.
    explicit FakeNotificationService(QDBusConnection bus) : m_bus(std::move(bus)) { }

    // The id has to stay a uint inside the variant list: its type decides the signal's D-Bus
    // signature, and a plain int would be sent as a different one.
    void click(uint id) { emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}); }
    // Reason 2 is the notification standard's code for a notification dismissed by the user; the
    // suffix keeps it unsigned on the bus.
    void dismiss(uint id) { emitSignal(QStringLiteral("NotificationClosed"), {id, 2u}); }

    [[nodiscard]] QList<Received> ofCategory(const QString &category) const
    {
        QList<Received> list;
        for (const Received &item : received) {
            if (item.category == category) {
                list << item;
            }
        }
        return list;
    }

public slots:
    // NOLINTBEGIN(readability-identifier-naming): the names are the interface's.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        // A call that asks to replace an earlier notification is still recorded as a new entry, so
        // the size of the list counts every call.
        Q_UNUSED(replacesId)
        Q_UNUSED(appIcon)
        Q_UNUSED(timeout)
        received.append({static_cast<uint>(100 + received.size()), appName, summary, body, actions,
                         hints.value(QStringLiteral("category")).toString(),
                         hints.value(QStringLiteral("desktop-entry")).toString()});
        // The id was computed from the size before the append: the first call gets 100, the second
        // 101. As the list never shrinks, ids do not repeat within a test.
        return received.constLast().id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // Answers with the same signal and reason as a dismissal by the student.
    void CloseNotification(uint id) { dismiss(id); }
    // NOLINTEND(readability-identifier-naming)

    void launcherEntryUpdate(const QString &uri, const QVariantMap &properties)
    {
        // Both lists grow together, so their last entries come from the same Update signal.
        badgeUris << uri;
        badges << properties;
    }

private:
    // Sends a broadcast from the object path that SetUp() registers. It names no receiver, so any
    // client subscribed to the interface gets it.
    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

// The category hints are how the tests tell the kinds apart; they must equal what the client
// sends, or ofCategory() finds nothing.
const QString kReplyCategory = QStringLiteral("im.received");
const QString kMeetingCategory = QStringLiteral("x-lms.meeting");
const QString kInstallmentCategory = QStringLiteral("x-lms.installment");
// These titles must match the data the server creates for --reminder-fixtures, as the expected
// sentences are built from them.
const QString kFixtureMeeting = QStringLiteral("مرور تمرین‌های پایتون");
const QString kDueCourse = QStringLiteral("طراحی رابط کاربری با فیگما");
const QString kOverdueCourse = QStringLiteral("ریاضیات گسسته برای کنکور");

// One bus daemon serves the whole suite, while each test gets its own fake service, settings file
// and client parts. SetUp() stops short of the notification center: a test first adjusts settings
// or the lock, then calls start().
class NotificationsEndToEnd : public test::ClientAgainstServer {
protected:
    static void SetUpTestSuite()
    {
        s_daemon = new QProcess;
        // Without forking, the daemon stays this process's child, so kill() reaches it. It prints
        // its address on standard output, where the lines below read it.
        s_daemon->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(s_daemon->waitForStarted(5'000)) << "dbus-daemon is not installed";
        // Waits for a complete line, since half an address could not be connected to.
        ASSERT_TRUE(spinUntil([] { return s_daemon->canReadLine(); }));
        // A private session bus, before the client's first use of the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_daemon->readLine().trimmed());
    }
    static void TearDownTestSuite()
    {
        s_daemon->kill();
        // A QProcess must not be deleted while its program still runs, so the end is awaited
        // first, for at most 5 s.
        s_daemon->waitForFinished(5'000);
        delete s_daemon;
        s_daemon = nullptr;
    }

    // Support's answer comes only after this delay, so the tests that wait for a reply allow up to
    // 15 s.
    QStringList serverArguments() const override
    {
        return {QStringLiteral("--staff-reply-delay"), QStringLiteral("2"), QStringLiteral("--reminder-fixtures")};
    }

    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        ASSERT_TRUE(folder.isValid());
        // Qt keeps connections by name, and asking for a known name returns the old one. Counting
        // up gives desktop-1, desktop-2 and so on, a fresh connection per test.
        const QString connectionName = QStringLiteral("desktop-%1").arg(++s_connections);
        // The fake has its own connection, apart from the sessionBus() the client uses, so
        // messages really cross the bus between two peers.
        desktop = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")), connectionName));
        ASSERT_TRUE(desktop->isConnected());
        service = std::make_unique<FakeNotificationService>(*desktop);
        // The object is registered before the service name is claimed, so whoever sees the name on
        // the bus also finds the object behind it.
        ASSERT_TRUE(desktop->registerObject(QStringLiteral("/org/freedesktop/Notifications"), service.get(),
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop->registerService(QStringLiteral("org.freedesktop.Notifications")));
        // Empty service and path accept the signal from any sender and object, so the test need
        // not know which path the client uses for its launcher entry.
        ASSERT_TRUE(desktop->connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                     QStringLiteral("Update"), service.get(),
                                     SLOT(launcherEntryUpdate(QString, QVariantMap))));
        signIn();
        settings = std::make_unique<NotificationSettings>(folder.filePath(QStringLiteral("settings.ini")));
        agenda = std::make_unique<StudentAgenda>(container->repository());
        unread = std::make_unique<UnreadTicketsPoller>(
            [this] { return container->repository().studentUnreadTicketCount(); }, 150ms);
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        // sessionBus() connects on first use and is then shared by the whole process. A bus per
        // test would therefore leave the client on the first one, which is why the daemon is
        // started per suite.
        notifier = std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), QStringLiteral("tarnik-test"));
    }
    void TearDown() override
    {
        // The center goes first because it was built on references to the parts released after it,
        // and the base class goes last because those parts use its container.
        center.reset();
        notifier.reset();
        router.reset();
        unread.reset();
        agenda.reset();
        settings.reset();
        // Null when SetUp() failed before connecting; there is then nothing to unregister.
        if (desktop) {
            desktop->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            desktop->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            // The name is copied while the handle still exists, because disconnectFromBus() needs
            // it after the reset.
            const QString name = desktop->name();
            desktop.reset();
            QDBusConnection::disconnectFromBus(name);
        }
        service.reset();
        ClientAgainstServer::TearDown();
    }

    // The notifications start following the signed-in student.
    void start()
    {
        // The lambdas read the fixture's members at each call, so a test can change locked or
        // clockShift while the center runs. Settings that must hold for the first notifications
        // have to be set before this call.
        center = std::make_unique<NotificationCenter>(NotificationCenter::Parts{
            container->repository(),
            container->session(),
            *router,
            *unread,
            *agenda,
            *settings,
            *notifier,
            [this] { return windowActive; },
            [this] { return locked; },
            // No window here: the page is opened, as the window's activation does after raising it.
            [this](const QString &location) { router->open(location); },
            [this] { return QDateTime::currentDateTime().addSecs(clockShift); },
        });
    }
    // Every list the reminders read has arrived and been looked at.
    bool agendaLoaded()
    {
        // Once both lists are there, another 300 ms let the notifications they cause cross the
        // bus. The comma drops the result of spinFor() and yields true; after a timeout the extra
        // wait is skipped and the result is false.
        return spinUntil([this] { return agenda->meetings() && agenda->purchases(); }) && (spinFor(300ms), true);
    }

    static inline QProcess *s_daemon = nullptr;
    static inline int s_connections = 0;
    QTemporaryDir folder;
    std::unique_ptr<QDBusConnection> desktop;
    std::unique_ptr<FakeNotificationService> service;
    std::unique_ptr<NotificationSettings> settings;
    std::unique_ptr<StudentAgenda> agenda;
    std::unique_ptr<UnreadTicketsPoller> unread;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<FreedesktopNotifier> notifier;
    std::unique_ptr<NotificationCenter> center;
    bool windowActive = false;
    bool locked = false;
    // Seconds added to the real time, for the center only: 120 makes it see a moment two minutes
    // ahead, while the server and real timers go on unchanged.
    qint64 clockShift = 0;
};

TEST_F(NotificationsEndToEnd, AStaffReplyAfterTheServersDelayIsToldOnceAndNotWhileItsConversationIsOpen)
{
    start();
    unread->watch();
    // The seeded unread reply is counted, and known before anything new arrives.
    ASSERT_TRUE(spinUntil([&] { return unread->count() == 1; }));
    // Absence can only be checked after a fixed wait, long enough for a wrongly sent notification
    // to arrive.
    spinFor(500ms);
    ASSERT_TRUE(service->ofCategory(kReplyCategory).isEmpty()) << "a reply from before the run is not news";

    const QString subject = QStringLiteral("دسترسی به جزوهٔ فصل دوم");
    const SupportTicket created = blockingWait(
        container->repository().createTicket(subject, QStringLiteral("جزوه باز نمی‌شود."), 1));
    ASSERT_TRUE(spinUntil([&] { return !service->ofCategory(kReplyCategory).isEmpty(); }, 15s));
    // The wait goes on after the first notification so that a repeat for the same reply would be
    // caught by the size check.
    spinFor(1500ms);
    const QList<Received> replies = service->ofCategory(kReplyCategory);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].summary, QStringLiteral("پاسخ پشتیبانی"));
    EXPECT_EQ(replies[0].body, QStringLiteral("پشتیبانی به تیکت «%1» پاسخ داد.").arg(subject));
    EXPECT_EQ(replies[0].appName, QStringLiteral("Tarnik LMS"));
    EXPECT_EQ(replies[0].desktopEntry, QStringLiteral("tarnik-test"));
    EXPECT_TRUE(replies[0].actions.contains(QStringLiteral("default")));

    // The student opens the conversation (which reads the reply) and writes again; support's
    // answer comes while the conversation is on screen.
    router->go(QStringLiteral("/support/%1").arg(created.id));
    blockingWait(container->repository().studentTicket(created.id));
    unread->invalidate();
    // The count must first fall back to the seeded 1. Only then does the 2 awaited below prove
    // that the second answer has arrived, rather than being the old count.
    ASSERT_TRUE(spinUntil([&] { return unread->count() == 1; }));
    blockingWait(container->repository().replyTicket(created.id, QStringLiteral("ممنون، درست شد.")));
    ASSERT_TRUE(spinUntil([&] { return unread->count() == 2; }, 15s));
    spinFor(1s);
    EXPECT_EQ(service->ofCategory(kReplyCategory).size(), 1) << "nothing while the conversation is open";
    // Leaving the conversation must not release a notification that was held back while it was
    // open.
    router->go(QStringLiteral("/catalog"));
    spinFor(1s);
    EXPECT_EQ(service->ofCategory(kReplyCategory).size(), 1) << "that reply was seen where it was shown";
}

TEST_F(NotificationsEndToEnd, AMeetingTenMinutesAwayIsToldOnceThenOnceMoreAtItsStart)
{
    start();
    ASSERT_TRUE(agendaLoaded());
    QList<Received> meetings = service->ofCategory(kMeetingCategory);
    ASSERT_EQ(meetings.size(), 1) << "only the meeting 10 minutes away; the others are days away";
    EXPECT_EQ(meetings[0].summary, QStringLiteral("جلسهٔ آنلاین"));
    // Only the start of the sentence is compared, because the time left, which follows, depends on
    // how long the test has been running.
    EXPECT_TRUE(meetings[0].body.startsWith(
        QStringLiteral("جلسهٔ «%1» دورهٔ «مبانی برنامه‌نویسی پایتون» تا ")
            .arg(kFixtureMeeting)))
        << meetings[0].body.toStdString();

    // The clock moves on and the list is fetched again: no second one.
    clockShift = 120;
    // Two ways to a repeat are tried: looking again at the list already held, with the meeting now
    // about 8 minutes away, and receiving a newly fetched list with the same meeting.
    center->tick();
    agenda->offerMeetings(blockingWait(container->repository().studentMeetings()));
    spinFor(300ms);
    EXPECT_EQ(service->ofCategory(kMeetingCategory).size(), 1);

    // The fixture meeting was 10 minutes away when the server made it, so 600 s on top of the real
    // time passed reaches its start. The second tick must add nothing.
    clockShift = 10 * 60;
    center->tick();
    center->tick();
    spinFor(300ms);
    meetings = service->ofCategory(kMeetingCategory);
    ASSERT_EQ(meetings.size(), 2);
    EXPECT_EQ(
        meetings[1].body,
        QStringLiteral(
            "جلسهٔ «%1» دورهٔ «مبانی برنامه‌نویسی پایتون» هم‌اکنون شروع شد.")
            .arg(kFixtureMeeting));
}

TEST_F(NotificationsEndToEnd, AnInstalmentDueInTwoDaysAndAnOverdueOneAreToldOnceEach)
{
    start();
    ASSERT_TRUE(agendaLoaded());
    QStringList bodies;
    for (const Received &item : service->ofCategory(kInstallmentCategory)) {
        bodies << item.body;
    }
    // The lists are compared whole, so the order counts too: the instalment still to come first,
    // the overdue one second. The activation test relies on this order for its indexes.
    EXPECT_EQ(
        bodies,
        (QStringList{
            QStringLiteral("قسط 2 دورهٔ «%1» 2 روز دیگر سررسید می‌شود.").arg(kDueCourse),
            QStringLiteral("سررسید قسط 2 دورهٔ «%1» گذشته است و درس‌های دوره تا "
                           "پرداخت آن قفل می‌مانند.")
                .arg(kOverdueCourse)}));
    EXPECT_TRUE(settings->installmentReminder()) << "on while an instalment is due";

    // The same purchases arrive again and the clock ticks, yet the count has to stay at two.
    agenda->offerPurchases(blockingWait(container->repository().myPurchases()));
    center->tick();
    spinFor(300ms);
    EXPECT_EQ(service->ofCategory(kInstallmentCategory).size(), 2);
    // Goes through everything received, the meeting's notification included, not just the
    // instalments.
    for (const Received &item : service->received) {
        EXPECT_FALSE(item.body.contains(QStringLiteral("600")) || item.body.contains(QStringLiteral("http")))
            << "no amount, no address: " << item.body.toStdString();
    }
}

TEST_F(NotificationsEndToEnd, ActivatingANotificationRaisesItsPage)
{
    start();
    ASSERT_TRUE(agendaLoaded());
    const QList<Received> meetings = service->ofCategory(kMeetingCategory);
    const QList<Received> installments = service->ofCategory(kInstallmentCategory);
    ASSERT_EQ(meetings.size(), 1);
    ASSERT_EQ(installments.size(), 2);

    struct Case {
        uint id;
        QString location;
    };
    const Case cases[]
        = {{meetings[0].id, QStringLiteral("/meetings")}, {installments[1].id, QStringLiteral("/payments")}};
    for (const Case &c : cases) {
        // Returning to the catalog before each click makes sure the location awaited is not left
        // over from the case before.
        router->go(QStringLiteral("/catalog"));
        service->click(c.id);
        EXPECT_TRUE(spinUntil([&] { return router->location() == c.location; }, 3s))
            << c.location.toStdString() << " but " << router->location().toStdString();
    }

    // A notification the desktop has closed opens nothing any more.
    router->go(QStringLiteral("/catalog"));
    service->dismiss(installments[0].id);
    // The close signal needs time to reach the client before the click; otherwise the two could
    // not be told apart from a click on an open notification.
    spinFor(200ms);
    service->click(installments[0].id);
    spinFor(500ms);
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));

    // A reply opens its own conversation.
    unread->watch();
    // The seeded unread reply is counted before the new ticket is made, so the only reply told is
    // the one to the new ticket, and the click must lead to that id.
    ASSERT_TRUE(spinUntil([&] { return unread->count() == 1; }));
    spinFor(500ms);
    const SupportTicket created = blockingWait(container->repository().createTicket(
        QStringLiteral("سؤال دربارهٔ گواهی"), QStringLiteral("گواهی کی صادر می‌شود؟")));
    ASSERT_TRUE(spinUntil([&] { return !service->ofCategory(kReplyCategory).isEmpty(); }, 15s));
    service->click(service->ofCategory(kReplyCategory).constFirst().id);
    EXPECT_TRUE(spinUntil([&] { return router->location() == QStringLiteral("/support/%1").arg(created.id); }, 3s));
}

TEST_F(NotificationsEndToEnd, AKindSwitchedOffIsNotSent)
{
    // Set before start(), because the first lists are judged as soon as they arrive.
    settings->setMeetings(false);
    settings->setInstallmentOverdue(false);
    start();
    ASSERT_TRUE(agendaLoaded());
    EXPECT_TRUE(service->ofCategory(kMeetingCategory).isEmpty());
    const QList<Received> installments = service->ofCategory(kInstallmentCategory);
    ASSERT_EQ(installments.size(), 1) << "the due reminder is still on";
    EXPECT_TRUE(installments[0].body.contains(kDueCourse));

    settings->setInstallmentReminder(false);
    settings->setMeetings(true);
    // One day ahead, 86400 s, the instalment due in two days is due in one, which would be the
    // occasion for another reminder if the kind were still on.
    clockShift = 24 * 3600;
    center->tick();
    spinFor(300ms);
    EXPECT_EQ(service->ofCategory(kInstallmentCategory).size(), 1) << "the next day's reminder is off";
}

TEST_F(NotificationsEndToEnd, UnderTheIdleLockOnlyAContentFreeSentenceIsSent)
{
    // Locked before start(), so the whole first batch falls under the lock. With the same fixtures
    // the other tests get one meeting and two instalments; here the three become one sentence.
    locked = true;
    start();
    ASSERT_TRUE(agendaLoaded());
    ASSERT_FALSE(service->received.isEmpty());
    for (const Received &item : service->received) {
        EXPECT_EQ(item.summary, QStringLiteral("Tarnik LMS"));
        EXPECT_EQ(item.body, QStringLiteral("پیام تازه‌ای دارید."));
    }
    EXPECT_EQ(service->received.size(), 1) << "one sentence for what came together";

    unread->watch();
    ASSERT_TRUE(spinUntil([&] { return unread->count() == 1; }));
    spinFor(500ms);
    // The seeded reply is old news under the lock as well, so the count stays at one.
    EXPECT_EQ(service->received.size(), 1);
    // A minute later support answers a new ticket.
    clockShift = 61;
    blockingWait(container->repository().createTicket(
        QStringLiteral("تغییر شماره موبایل"), QStringLiteral("شمارهٔ تازه‌ام را ثبت کنید.")));
    // With the center's clock moved past the minute, the new reply brings a second sentence
    // instead of being covered by the first.
    ASSERT_TRUE(spinUntil([&] { return service->received.size() == 2; }, 15s));
    EXPECT_EQ(service->received.constLast().body, QStringLiteral("پیام تازه‌ای دارید."));
    EXPECT_FALSE(service->received.constLast().summary.contains(QStringLiteral("پشتیبانی")));
}

TEST_F(NotificationsEndToEnd, TheUnreadCountIsTheBadgeOfTheLauncherEntry)
{
    start();
    unread->watch();
    // Also makes the constLast() calls below valid, as they need a non-empty list.
    ASSERT_TRUE(spinUntil([&] { return !service->badges.isEmpty(); }));
    EXPECT_EQ(service->badgeUris.constLast(), QStringLiteral("application://tarnik-test.desktop"));
    EXPECT_EQ(service->badges.constLast().value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_TRUE(service->badges.constLast().value(QStringLiteral("count-visible")).toBool());

    blockingWait(container->session().logout());
    // Earlier updates stay in the list, so the wait looks at the newest one until signing out has
    // hidden the badge.
    ASSERT_TRUE(
        spinUntil([&] { return !service->badges.constLast().value(QStringLiteral("count-visible")).toBool(); }));
    EXPECT_EQ(service->badges.constLast().value(QStringLiteral("count")).toLongLong(), 0);
}

} // namespace

#include "notifications_e2e_test.moc"
