#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace lms {

// The player page's pauses, periods and limits, and the clocks it measures time with; tests
// shorten or drive them.
struct PlayerPageOptions {
    using Duration = std::chrono::milliseconds;

    Duration heartbeatInterval{8'000};
    // A heartbeat older than this is repeated before the media opens.
    Duration heartbeatFreshness{4'000};
    qint64 maxPlayedSeconds = 20;
    Duration prefetchDelay{20'000};
    Duration prefetchHeartbeatInterval{45'000};
    Duration sessionRetryPause{350};
    Duration durationWait{3'000};
    Duration seekLimit{5'000};
    Duration seekSettle{40};
    Duration seekCooldown{200};
    Duration framePoll{200};
    Duration firstFrameLimit{60'000};
    Duration reopenFrameLimit{45'000};
    Duration bufferingExtension{15'000};
    int maxBufferingExtensions = 6;
    Duration hardwareReopenPause{250};
    Duration retryOpenPause{400};
    // How long a lesson waits for a dropped link before it shows the error with its retry action.
    Duration linkLossLimit{120'000};

    // Monotonic time for heartbeats and the first-frame deadlines.
    std::function<Duration()> steadyNow = defaultSteadyNow;
    // UTC wall time for the expiry of prefetched sessions.
    std::function<QDateTime()> utcNow = [] { return QDateTime::currentDateTimeUtc(); };

    static Duration defaultSteadyNow();
};

} // namespace lms
