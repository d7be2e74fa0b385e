/*
 * Plain value records for what a student keeps and sees around lessons: notes, bookmarks,
 * documents, calls, meetings and statistics. Each is filled by its own static fromJson, and
 * several defaults here repeat the fallbacks used there. Optional members separate "not sent" from
 * an empty text or a zero. Times arrive as text and are stored unparsed.
 */
#pragma once

#include "text/JsonValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lms {

// A note the student wrote at a moment of a lesson.
struct LessonNote {
    qint64 id = 0;
    qint64 courseId = 0;
    qint64 lessonId = 0;
    qint64 positionSeconds = 0;
    QString body;
    std::optional<QString> courseTitle;
    std::optional<QString> lessonTitle;

    static LessonNote fromJson(const Json &json);
    // Compares all members, titles included: the same note with a changed course title is unequal.
    bool operator==(const LessonNote &) const = default;
};

struct BookmarkItem {
    QString kind = QStringLiteral("lesson");
    qint64 courseId = 0;
    std::optional<qint64> faslId;
    std::optional<qint64> lessonId;
    qint64 positionSeconds = 0;
    std::optional<QString> courseTitle;
    std::optional<QString> faslTitle;
    std::optional<QString> lessonTitle;

    static BookmarkItem fromJson(const Json &json);
    // Looks at the kind alone, so it can be true while lessonId has no value.
    [[nodiscard]] bool isLesson() const { return kind == QLatin1String("lesson"); }
};

struct CoursePdfDoc {
    qint64 id = 0;
    QString title = QStringLiteral("PDF");
    // View-only documents cannot be saved.
    bool isProtected = false;

    static CoursePdfDoc fromJson(const Json &json);
};

// Absolute, or relative to the API base URL.
struct PdfDownloadLink {
    QString url;

    static PdfDownloadLink fromJson(const Json &json);
};

struct CallBooking {
    QString startsAt;
    QString status = QStringLiteral("scheduled");

    static CallBooking fromJson(const Json &json);
};

struct CallSlotsPayload {
    // The JSON member `slots` (a name Qt reserves as a keyword).
    QStringList callSlots;

    static CallSlotsPayload fromJson(const Json &json);
};

struct MeetingEvent {
    QString title;
    QString description;
    QString meetingUrl;
    QString startsAt;
    std::optional<QString> courseTitle;

    static MeetingEvent fromJson(const Json &json);
};

// The decoder fills this by position, so the order of the members must match its initialiser list.
struct AnalyticsDay {
    QString day;
    qint64 seconds = 0;

    static AnalyticsDay fromJson(const Json &json);
};

// Filled by position too. Swapping the three integers would still compile but mix up their values.
struct AnalyticsCourseRow {
    QString title;
    qint64 seconds = 0;
    qint64 completedLessons = 0;
    qint64 totalLessons = 0;

    static AnalyticsCourseRow fromJson(const Json &json);
};

struct StudentStats {
    qint64 seconds = 0;
    qint64 completions = 0;
    // The server's own count, read separately from courseRows; the two need not agree.
    qint64 courses = 0;
    qint64 streakDays = 0;
    QList<AnalyticsDay> daily;
    QList<AnalyticsCourseRow> courseRows;

    static StudentStats fromJson(const Json &json);
};

} // namespace lms
