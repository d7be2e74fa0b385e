#pragma once

namespace lms {

// libmpv's process-wide set-up, done once at start-up before any player exists: mpv refuses to
// start unless numbers are formatted the C way. The library itself is loaded later, off the
// start-up path (MpvLibrary).
class MpvRuntime {
public:
    MpvRuntime() = delete;
    // Idempotent.
    static void initialiseOnce();
};

} // namespace lms
