/*
 * Decodes notes, bookmarks, PDF documents, calls, meetings and study statistics from server JSON.
 * Each fromJson wraps its object in JsonFields, which refuses anything but an object, and copies
 * the members into a record. Some members are checked for their type and then dropped, so a wrong
 * type there still fails the record. In lists of records, one element that fails to decode fails
 * the whole answer.
 */
#include "records/LearningRecords.h"

#include "records/JsonFields.h"

namespace lms {

LessonNote LessonNote::fromJson(const Json &json)
{
    const JsonFields f(json, "LessonNote");
    LessonNote n;
    // Notes use the strict integer reader, whereas the bookmarks below use the tolerant one.
    n.id = f.plainInteger("id");
    n.courseId = f.plainInteger("course_id");
    n.lessonId = f.plainInteger("lesson_id");
    n.positionSeconds = f.plainInteger("position_seconds");
    n.body = f.text("body");
    n.courseTitle = f.optionalText("course_title");
    f.checkText("fasl_title");
    n.lessonTitle = f.optionalText("lesson_title");
    return n;
}

BookmarkItem BookmarkItem::fromJson(const Json &json)
{
    const JsonFields f(json, "BookmarkItem");
    BookmarkItem b;
    // A missing kind counts as a lesson, so isLesson() is true for it. Other texts are kept as
    // they came.
    b.kind = f.text("kind", QStringLiteral("lesson"));
    b.courseId = f.integer("course_id");
    // Optional, so that a bookmark without this id stays distinct from one with id 0.
    b.faslId = f.optionalInteger("fasl_id");
    b.lessonId = f.optionalInteger("lesson_id");
    b.positionSeconds = f.integer("position_seconds");
    b.courseTitle = f.optionalText("course_title");
    b.faslTitle = f.optionalText("fasl_title");
    b.lessonTitle = f.optionalText("lesson_title");
    return b;
}

CoursePdfDoc CoursePdfDoc::fromJson(const Json &json)
{
    const JsonFields f(json, "CoursePdfDoc");
    CoursePdfDoc d;
    d.id = f.integer("id");
    d.title = f.text("title", QStringLiteral("PDF"));
    d.isProtected = f.exactlyTrue("is_protected");
    return d;
}

PdfDownloadLink PdfDownloadLink::fromJson(const Json &json)
{
    const JsonFields f(json, "PdfDownloadLink");
    f.checkText("token");
    // A missing url gives an empty text, not an error, so the caller has to check for it.
    return {f.text("url")};
}

CallBooking CallBooking::fromJson(const Json &json)
{
    const JsonFields f(json, "CallBooking");
    CallBooking c;
    // Accepts a value of another type in its text form; a missing one becomes an empty text.
    c.startsAt = f.anyAsText("starts_at").value_or(QString());
    c.status = f.text("status", QStringLiteral("scheduled"));
    for (const char *key : {"student_note", "course_title", "user_name", "user_phone"}) {
        f.checkText(key);
    }
    return c;
}

CallSlotsPayload CallSlotsPayload::fromJson(const Json &json)
{
    const JsonFields f(json, "CallSlotsPayload");
    CallSlotsPayload p;
    // A null pointer means missing or null and leaves the list empty. Any other non-array has
    // already thrown.
    if (const Json *items = f.array("slots")) {
        for (const Json &slot : *items) {
            p.callSlots << jsonText(slot);
        }
    }
    return p;
}

MeetingEvent MeetingEvent::fromJson(const Json &json)
{
    const JsonFields f(json, "MeetingEvent");
    MeetingEvent m;
    m.title = f.text("title");
    m.description = f.text("description");
    m.meetingUrl = f.text("meeting_url");
    m.startsAt = f.text("starts_at");
    m.courseTitle = f.optionalText("course_title");
    for (const char *key : {"ends_at", "purchase_from", "purchase_to"}) {
        f.checkText(key);
    }
    return m;
}

AnalyticsDay AnalyticsDay::fromJson(const Json &json)
{
    const JsonFields f(json, "AnalyticsDay");
    return {f.text("day"), f.integer("seconds")};
}

AnalyticsCourseRow AnalyticsCourseRow::fromJson(const Json &json)
{
    const JsonFields f(json, "AnalyticsCourseRow");
    return {f.text("title"), f.integer("seconds"), f.integer("completed_lessons"), f.integer("total_lessons")};
}

StudentStats StudentStats::fromJson(const Json &json)
{
    const JsonFields f(json, "StudentStats");
    StudentStats s;
    // A missing overview leaves the totals at 0, while one that is not an object throws under the
    // name "StudentStats.overview".
    const Json &overview = f.value("overview");
    if (!overview.is_null()) {
        const JsonFields o(overview, "StudentStats.overview");
        s.seconds = o.integer("seconds");
        s.completions = o.integer("completions");
        s.courses = o.integer("courses");
        s.streakDays = o.integer("streak_days");
    }
    s.daily = f.records<AnalyticsDay>("daily");
    // The key "courses" occurs twice with different meanings: a number inside the overview, and at
    // the top level the list of rows read here.
    s.courseRows = f.records<AnalyticsCourseRow>("courses");
    return s;
}

} // namespace lms
