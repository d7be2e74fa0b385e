#pragma once

#include <QString>

namespace lms::test {

// A PulseAudio server of this test process on its own socket: a null sink that plays a 440 Hz
// tone, and a source over the sink's monitor as the default microphone (monitors are not listed
// as inputs). (The server's sine source module runs
// ahead of the clock and would give a recording more sound than time.) Started once, before anything opens an audio
// device, and stopped when the process ends.
class AudioServer {
public:
    // Starts the server and points this process at it; an empty string, or why it failed.
    static QString ensureRunning();
    // Whether this process has started (or tried to start) its server.
    static bool started();
    static constexpr int kToneHz = 440;
};

} // namespace lms::test
