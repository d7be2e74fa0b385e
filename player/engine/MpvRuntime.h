#pragma once

#include <QString>

namespace lms {

// libmpv's process-wide set-up, done once at start-up before any player exists: mpv refuses to
// start unless numbers are formatted the C way.
class MpvRuntime {
public:
    MpvRuntime() = delete;
    // Idempotent; answers the client API version of the loaded libmpv ("2.0").
    static QString initialiseOnce();
};

} // namespace lms
