/*
 * Tests what is settled at startup and the activity clock that runs afterwards: the processor
 * family read from uname text, which platforms are admitted, and when a session counts as idle.
 * The platform tests hand in the text, the build target and the uname call, so no real command
 * runs. The activity tests work on static state, which the fixture resets with its own clock
 * before each test and clears after it.
 */
#include "startup/HostPlatform.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

using namespace lms;

TEST(HostPlatform, UnameOutputNamesTheFamily)
{
    struct Case {
        const char *output;
        HostCpu cpu;
    };
    // Case and surrounding blanks do not count, so "  ARMv8l " is arm64. The 32-bit i386 falls
    // under x64, and empty or unfamiliar text gives unknown.
    const Case cases[] = {
        {"arm64\n", HostCpu::arm64}, {"aarch64", HostCpu::arm64}, {"  ARMv8l ", HostCpu::arm64},
        {"x86_64\n", HostCpu::x64},  {"i386", HostCpu::x64},      {"riscv64", HostCpu::unknown},
        {"", HostCpu::unknown},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HostPlatform::cpuFromUname(QString::fromLatin1(c.output)), c.cpu) << c.output;
    }
}

TEST(HostPlatform, BuildTargetWinsAndUnameIsAskedOnlyWithoutOne)
{
    // Counts the calls to show that uname is a fallback: still 0 when a build target is given, 1
    // after the first detection without one.
    int unameCalls = 0;
    auto uname = [&]() -> std::optional<QString> {
        ++unameCalls;
        return QStringLiteral("aarch64");
    };
    EXPECT_EQ(HostPlatform::detectWith(HostCpu::x64, uname, QStringLiteral("macos")).cpu, HostCpu::x64);
    EXPECT_EQ(unameCalls, 0);
    EXPECT_EQ(HostPlatform::detectWith(std::nullopt, uname, QStringLiteral("macos")).cpu, HostCpu::arm64);
    EXPECT_EQ(unameCalls, 1);
    // When uname yields nothing the result is unknown, not an error.
    const auto failing = [] { return std::optional<QString>{}; };
    EXPECT_EQ(HostPlatform::detectWith(std::nullopt, failing, QStringLiteral("windows")).cpu, HostCpu::unknown);
}

TEST(SupportedDesktop, AdmitsOnlyWindowsAndMacOnKnownProcessors)
{
    struct Case {
        const char *os;
        HostCpu cpu;
        bool allowAny;
        bool allowed;
    };
    // Two sets of rows below point into this array, so it has to live as long as the table.
    const QByteArray here = HostPlatform::currentOperatingSystem().toLatin1();
    // allowAny admits the system the test runs on, not any system named: the fuchsia row passes
    // only on fuchsia itself. An unknown processor is refused with the flag and without it.
    const Case cases[] = {
        {"macos", HostCpu::arm64, false, true},
        {"windows", HostCpu::x64, false, true},
        {"macos", HostCpu::unknown, false, false},
        {"linux", HostCpu::x64, false, false},
        {"fuchsia", HostCpu::arm64, true, here == "fuchsia"},
        {here.constData(), HostCpu::x64, true, true},
        {here.constData(), HostCpu::unknown, true, false},
    };
    for (const auto &c : cases) {
        const HostPlatform platform{QString::fromLatin1(c.os), c.cpu};
        EXPECT_EQ(SupportedDesktop::isAllowed(platform, c.allowAny), c.allowed) << c.os << " any=" << c.allowAny;
    }
}

class SessionActivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionActivity::resetForTesting([this] { return nowMs; });
    }
    // The clock reads a member of this fixture and must not stay installed once the fixture is
    // gone.
    void TearDown() override { SessionActivity::resetForTesting({}); }
    void advanceSeconds(qint64 s) { nowMs += s * 1000; }
    qint64 nowMs = 1'700'000'000'000;
};

TEST_F(SessionActivityTest, IdleFromExactlyTheLimit)
{
    SessionActivity::ping();
    // 719 s is one short of the limit and 720 s is right on it, so the limit itself already counts
    // as idle.
    advanceSeconds(719);
    EXPECT_FALSE(SessionActivity::isIdle());
    advanceSeconds(1);
    EXPECT_TRUE(SessionActivity::isIdle());
    SessionActivity::ping();
    EXPECT_FALSE(SessionActivity::isIdle());
    EXPECT_EQ(SessionActivity::idleForMs(), 0);
}

TEST_F(SessionActivityTest, ClockStartsAtFirstUse)
{
    advanceSeconds(5000);
    // Without a ping, this first question starts the clock, so the 5000 s before it do not count.
    // The next 720 s do.
    EXPECT_FALSE(SessionActivity::isIdle());
    advanceSeconds(720);
    EXPECT_TRUE(SessionActivity::isIdle());
}

TEST_F(SessionActivityTest, PlaybackHoldsTheSessionAwake)
{
    SessionActivity::beginPlayback();
    advanceSeconds(3600);
    EXPECT_FALSE(SessionActivity::isIdle());
    SessionActivity::endPlayback();
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
    // Playback ran for 3600 s, yet the idle time is zero, because its end is recorded as activity.
    EXPECT_EQ(SessionActivity::idleForMs(), 0);

    // An unmatched end leaves the count at zero and still records activity.
    advanceSeconds(30);
    SessionActivity::endPlayback();
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
    EXPECT_EQ(SessionActivity::idleForMs(), 0);
    SessionActivity::beginPlayback();
    // Had the unmatched end taken the count to -1, this would read 0.
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 1);
}
