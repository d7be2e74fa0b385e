#include "PlaybackShutdown.h"
#include "QuickWindowCloseGuard.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

using namespace lms;

TEST(WindowCloseGate, ClosingWaitsForThePlayersShutdownAndASecondCloseIsIgnored)
{
    QQuickWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QuickWindowCloseGuard guard(window);
    DesktopPlaybackGate gate(guard);

    int shutdowns = 0;
    bool shutdownDone = false;
    const int owner = 0;
    PlaybackShutdown::setActiveHook(&owner, [&]() -> QCoro::Task<void> {
        ++shutdowns;
        QTimer timer;
        timer.start(150);
        co_await timer;
        shutdownDone = true;
    });

    window.close();
    window.close();
    EXPECT_TRUE(window.isVisible()) << "held open while the player ends its session";
    for (int i = 0; i < 100 && window.isVisible(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(shutdownDone);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shutdowns, 1);
    PlaybackShutdown::clearActiveHook(&owner);
}

TEST(WindowCloseGate, WithoutAPlayerTheWindowClosesAtOnce)
{
    QQuickWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QuickWindowCloseGuard guard(window);
    DesktopPlaybackGate gate(guard);
    ASSERT_FALSE(PlaybackShutdown::hasActiveHook());
    window.close();
    for (int i = 0; i < 50 && window.isVisible(); ++i) {
        QTest::qWait(10);
    }
    EXPECT_FALSE(window.isVisible());
}
