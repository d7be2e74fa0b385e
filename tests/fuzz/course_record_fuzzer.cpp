// libFuzzer target for the record decoders: any server answer either decodes or fails with
// a JSON type or format error; a decoded course writes itself back to an equal record.
#include "RecordFuzzing.h"
#include "errors/Errors.h"
#include "records/AccountRecords.h"
#include "records/Course.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"
#include "records/PurchaseRecords.h"
#include "records/SupportRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename Record> void decode(const lms::Json &json)
{
    try {
        (void)Record::fromJson(json);
    } catch (const lms::JsonTypeError &) {
    } catch (const lms::FormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const lms::Json json = lms::Json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    try {
        const lms::Course course = lms::Course::fromJson(json);
        if (!(lms::Course::fromJson(course.toJson()) == course)) {
            std::abort();
        }
    } catch (const lms::JsonTypeError &) {
    }
    lms::fuzzing::decodeEveryWay<lms::Course>(json);
    decode<lms::StudentStats>(json);
    decode<lms::LessonNote>(json);
    decode<lms::PlaybackSession>(json);
    decode<lms::PurchaseRecord>(json);
    decode<lms::SupportTicket>(json);
    decode<lms::LoginResult>(json);
    return 0;
}
