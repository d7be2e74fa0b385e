#pragma once

#include <QtGlobal>

#include <functional>

namespace lms {

// The process-wide clock of user and network activity. Signed requests, players and the
// idle lock record activity here; the idle lock asks whether the session has gone idle.
class SessionActivity {
public:
    // Milliseconds since the Unix epoch. Wall time on purpose: a computer asleep for an
    // hour has been idle for that hour.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kIdleLimitSeconds = 720;

    SessionActivity() = delete;

    static void ping();
    static void beginPlayback();
    static void endPlayback();
    static qint64 idleForMs();
    static bool isIdle();
    static int activePlaybackCount();

    // Replaces the clock (tests) and starts over: no activity recorded, no playback held.
    static void resetForTesting(Clock clock);
};

} // namespace lms
