// libFuzzer target for the playback session the player opens before every lesson.
#include "RecordFuzzing.h"
#include "records/PlaybackSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lms;
    const std::optional<Json> json = fuzzing::parseAnswer(data, size);
    if (!json) {
        return 0;
    }
    fuzzing::decodeEveryWay<PlaybackSession>(*json);
    return 0;
}
