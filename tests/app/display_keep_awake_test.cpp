#include "SpinWait.h"
#include "services/SystemDisplayKeepAwake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

using namespace lms;
using lms::test::spinFor;
using lms::test::spinUntil;
using std::chrono::milliseconds;

namespace {

// The desktop's screen saver, answering on a private session bus: every inhibition it grants
// and every one handed back.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList applications;
    QList<uint> granted;
    QList<uint> returned;

public slots:
    // The slots are exported under their C++ names, so the spelling has to match the D-Bus
    // interface exactly, capitals included.
    uint Inhibit(const QString &application, const QString &reason) // NOLINT(readability-identifier-naming)
    {
        Q_UNUSED(reason)
        applications << application;
        // The size is taken before the append, so the cookies run 100, 101 and so on. As they
        // differ, a test can tell which inhibition was handed back.
        granted << static_cast<uint>(100 + granted.size());
        return granted.back();
    }
    void UnInhibit(uint cookie) { returned << cookie; } // NOLINT(readability-identifier-naming)

public:
    // Counts cookies without matching them, so a cookie handed back twice would lower the number
    // twice.
    [[nodiscard]] int inhibitedNow() const { return static_cast<int>(granted.size() - returned.size()); }
};

class DisplayKeepAwakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // --nofork keeps the daemon as this process's own child, so kill() in TearDown reaches it.
        // --print-address=1 writes the bus address to standard output, where readLine() picks it
        // up.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(5'000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(spinUntil([this] { return daemon.canReadLine(); }));
        const QByteArray address = daemon.readLine().trimmed();
        // Before the client's first use of the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        desktop = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("desktop")));
        ASSERT_TRUE(desktop->isConnected());
        // The object is registered before the service name, so a client that finds the name also
        // finds the object behind it.
        ASSERT_TRUE(desktop->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void TearDown() override
    {
        // A QDBusConnection holds a reference to its connection. It is dropped first so that
        // disconnectFromBus can really close it and free the name "desktop" for the next test.
        desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        daemon.kill();
        daemon.waitForFinished(5'000);
    }

    QProcess daemon;
    ScreenSaver saver;
    std::unique_ptr<QDBusConnection> desktop;
};

TEST_F(DisplayKeepAwakeTest, HoldsAreCountedAndTheCookieIsHandedBack)
{
    SystemDisplayKeepAwake keepAwake;
    keepAwake.hold();
    ASSERT_TRUE(spinUntil([&] { return saver.granted.size() == 1; }));
    EXPECT_EQ(saver.applications, QStringList{"Tarnik LMS"});

    // A second player holding at the same time asks for nothing more, and the first letting go
    // does not wake the screen saver under the second.
    keepAwake.hold();
    keepAwake.release();
    spinFor(milliseconds{200});
    EXPECT_EQ(saver.granted.size(), 1);
    EXPECT_TRUE(saver.returned.isEmpty());

    // The last hold goes, so the count falls from 1 to 0, and only now is the cookie handed back.
    keepAwake.release();
    ASSERT_TRUE(spinUntil([&] { return saver.returned.size() == 1; }));
    EXPECT_EQ(saver.returned, saver.granted);
    // A release too many is ignored.
    keepAwake.release();
    spinFor(milliseconds{100});
    EXPECT_EQ(saver.returned.size(), 1);
}

TEST_F(DisplayKeepAwakeTest, ReleasedBeforeTheAnswerCameTheLateCookieIsHandedBack)
{
    SystemDisplayKeepAwake keepAwake;
    // The event loop doesn't run between these three calls, so the answer to the first Inhibit is
    // still unread when the hold is released. The second hold asks anew: 100 and 101 are granted,
    // 100 goes back as soon as it is known, and 101 stays in force.
    keepAwake.hold();
    keepAwake.release();
    keepAwake.hold();
    ASSERT_TRUE(spinUntil([&] { return saver.granted.size() == 2 && saver.returned.size() == 1; }));
    spinFor(milliseconds{100});
    EXPECT_EQ(saver.returned, QList<uint>{saver.granted.front()});
    EXPECT_EQ(saver.inhibitedNow(), 1);

    keepAwake.release();
    ASSERT_TRUE(spinUntil([&] { return saver.inhibitedNow() == 0; }));
}

TEST_F(DisplayKeepAwakeTest, DestroyedWhileHeldLetsTheDisplaySleep)
{
    {
        // The inner scope ends with the hold still open, so the destructor has to hand the cookie
        // back.
        SystemDisplayKeepAwake keepAwake;
        keepAwake.hold();
        ASSERT_TRUE(spinUntil([&] { return saver.granted.size() == 1; }));
    }
    ASSERT_TRUE(spinUntil([&] { return saver.returned.size() == 1; }));
}

} // namespace

#include "display_keep_awake_test.moc"
