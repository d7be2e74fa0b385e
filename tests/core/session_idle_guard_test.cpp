/*
 * Drives the idle guard with a hand-moved clock and with lock and unlock actions that only count
 * their calls. The fixture feeds nowMs to the static SessionActivity, and each test moves time,
 * reports a check, a lifecycle change or user activity to the guard, then calls settle() so the
 * started coroutines finish before locked() and the counters are read.
 */
#include "async/BlockingWait.h"
#include "session/SessionIdleGuard.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

#include <QCoroTimer>

#include <stdexcept>

using namespace lms;
using namespace std::chrono_literals;

namespace {

class SessionIdleGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionActivity::resetForTesting([this] { return nowMs; });
        guard.start();
    }
    // The installed clock captures this fixture, while SessionActivity is static and outlives it,
    // so the clock must be taken out before the fixture goes.
    void TearDown() override { SessionActivity::resetForTesting({}); }

    void after(std::chrono::seconds s) { nowMs += std::chrono::duration_cast<std::chrono::milliseconds>(s).count(); }
    // Lets started actions run to their end.
    static void settle() { blockingWait(QCoro::sleepFor(80ms)); }

    qint64 nowMs = 1'700'000'000'000;
    bool signedIn = true;
    int locks = 0;
    int unlocks = 0;
    bool unlockFails = false;
    // Declared after the fields its callbacks read, so it is built last and destroyed first. The
    // callbacks are, in order, the signed-in question, the lock and the unlock.
    SessionIdleGuard guard{{[this] { return signedIn; },
                            [this]() -> QCoro::Task<void> {
                                ++locks;
                                co_return;
                            },
                            [this]() -> QCoro::Task<void> {
                                ++unlocks;
                                // The 30 ms keep an unlock running long enough for a test to see
                                // busy() and to repeat the activity, yet they end well inside the
                                // 80 ms of settle().
                                co_await QCoro::sleepFor(30ms);
                                if (unlockFails) {
                                    throw std::runtime_error("renewal failed");
                                }
                            }}};
};

} // namespace

TEST_F(SessionIdleGuardTest, LocksAtTheFirstCheckAfterTwelveMinutes)
{
    // 11 min 59 s is 719 s, one second short of the 720 s limit; the next step lands exactly on
    // it.
    after(11min + 59s);
    guard.checkIdle();
    settle();
    EXPECT_FALSE(guard.locked());
    after(1s);
    guard.checkIdle();
    settle();
    EXPECT_TRUE(guard.locked());
    EXPECT_EQ(locks, 1);
    guard.checkIdle();
    settle();
    EXPECT_EQ(locks, 1) << "a locked guard does not lock again";
}

TEST_F(SessionIdleGuardTest, PlaybackCountsAsActivity)
{
    SessionActivity::beginPlayback();
    // 180 steps of 20 s make 3600 s, five times the limit, so only the running playback keeps the
    // guard open. Hiding the window during playback does not lock either.
    for (int i = 0; i < 180; ++i) { // an hour of checks without input
        after(20s);
        guard.checkIdle();
    }
    guard.onLifecycle(SessionIdleGuard::Lifecycle::hidden);
    settle();
    EXPECT_FALSE(guard.locked());
    SessionActivity::endPlayback();
    // The end of playback counts as activity, so the full twelve minutes run from there.
    after(12min);
    guard.checkIdle();
    settle();
    EXPECT_TRUE(guard.locked());
}

TEST_F(SessionIdleGuardTest, HidingLocksAndActivityUnlocksOnce)
{
    guard.onLifecycle(SessionIdleGuard::Lifecycle::inactive);
    settle();
    EXPECT_FALSE(guard.locked());
    guard.onLifecycle(SessionIdleGuard::Lifecycle::hidden);
    settle();
    ASSERT_TRUE(guard.locked());

    // Several scrolls while the unlock runs start it once.
    guard.onUserActivity();
    guard.onUserActivity();
    guard.onUserActivity();
    // Read before settle(), while the unlock is still in its sleep.
    EXPECT_TRUE(guard.busy());
    settle();
    EXPECT_FALSE(guard.locked());
    EXPECT_EQ(unlocks, 1);

    guard.onLifecycle(SessionIdleGuard::Lifecycle::paused);
    settle();
    // Resuming unlocks without any user activity, which brings the count to two.
    guard.onLifecycle(SessionIdleGuard::Lifecycle::resumed);
    settle();
    EXPECT_FALSE(guard.locked());
    EXPECT_EQ(unlocks, 2);
}

TEST_F(SessionIdleGuardTest, AFailedUnlockStaysLockedAndTriesAgain)
{
    guard.onLifecycle(SessionIdleGuard::Lifecycle::detached);
    settle();
    unlockFails = true;
    guard.onUserActivity();
    settle();
    EXPECT_TRUE(guard.locked());
    EXPECT_FALSE(guard.busy());
    unlockFails = false;
    guard.onUserActivity();
    settle();
    EXPECT_FALSE(guard.locked());
    // The counter rises before the throw, so the failed attempt and the good one both count.
    EXPECT_EQ(unlocks, 2);
}

TEST_F(SessionIdleGuardTest, SignedOutNothingHappens)
{
    signedIn = false;
    after(30min);
    guard.checkIdle();
    guard.onLifecycle(SessionIdleGuard::Lifecycle::hidden);
    settle();
    EXPECT_EQ(locks, 0);
    EXPECT_FALSE(guard.locked());
}
