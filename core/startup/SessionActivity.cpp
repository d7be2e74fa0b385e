/*
 * Tracks the last activity and the number of running playbacks in one process-wide state, from
 * which isIdle decides.
 */
#include "startup/SessionActivity.h"

#include <QDateTime>

#include <optional>

namespace lms {

namespace {

struct ActivityState {
    // The default sits here so that a fresh ActivityState always has a working clock.
    SessionActivity::Clock clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    std::optional<qint64> lastAtMs;
    int activePlaybacks = 0;
};

ActivityState &state()
{
    static ActivityState s;
    return s;
}

// The clock starts at first use, so a run that never recorded activity is not idle at once.
qint64 lastAt()
{
    auto &s = state();
    if (!s.lastAtMs) {
        s.lastAtMs = s.clock();
    }
    return *s.lastAtMs;
}

} // namespace

void SessionActivity::ping()
{
    state().lastAtMs = state().clock();
}

void SessionActivity::beginPlayback()
{
    ++state().activePlaybacks;
    ping();
}

void SessionActivity::endPlayback()
{
    // An end without a begin must not push the count below zero, or the next playback would go
    // unnoticed.
    if (state().activePlaybacks > 0) {
        --state().activePlaybacks;
    }
    ping();
}

qint64 SessionActivity::idleForMs()
{
    // Read before the clock: the first call sets the start time itself.
    const qint64 since = lastAt();
    return state().clock() - since;
}

bool SessionActivity::isIdle()
{
    if (state().activePlaybacks > 0) {
        return false;
    }
    // The limit is inclusive: 720 * 1000 = 720000 ms already counts as idle.
    return idleForMs() >= kIdleLimitSeconds * 1000;
}

int SessionActivity::activePlaybackCount()
{
    return state().activePlaybacks;
}

void SessionActivity::resetForTesting(Clock clock)
{
    state() = ActivityState{};
    if (clock) {
        state().clock = std::move(clock);
    }
}

} // namespace lms
