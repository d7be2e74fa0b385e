// libFuzzer target for the support records: tickets and their messages.
#include "RecordFuzzing.h"
#include "records/SupportRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lms;
    const std::optional<Json> json = fuzzing::parseAnswer(data, size);
    if (!json) {
        return 0;
    }
    fuzzing::decodeEveryWay<SupportMessage>(*json);
    fuzzing::decodeEveryWay<SupportTicket>(*json);
    return 0;
}
