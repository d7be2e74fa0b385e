// libFuzzer target for the learning records: notes, bookmarks, PDFs, call bookings and slots,
// meetings and the statistics.
#include "RecordFuzzing.h"
#include "records/LearningRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lms;
    const std::optional<Json> json = fuzzing::parseAnswer(data, size);
    if (!json) {
        return 0;
    }
    fuzzing::decodeEveryWay<LessonNote>(*json);
    fuzzing::decodeEveryWay<BookmarkItem>(*json);
    fuzzing::decodeEveryWay<CoursePdfDoc>(*json);
    fuzzing::decodeEveryWay<PdfDownloadLink>(*json);
    fuzzing::decodeEveryWay<CallBooking>(*json);
    fuzzing::decodeEveryWay<CallSlotsPayload>(*json);
    fuzzing::decodeEveryWay<MeetingEvent>(*json);
    fuzzing::decodeEveryWay<AnalyticsDay>(*json);
    fuzzing::decodeEveryWay<AnalyticsCourseRow>(*json);
    fuzzing::decodeEveryWay<StudentStats>(*json);
    return 0;
}
