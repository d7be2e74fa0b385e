#pragma once

#include "Http.h"
#include "ServerContext.h"

namespace lms::dev {

// Whether a student owns a course and whether every instalment of it is paid.
struct Ownership {
    bool owned = false;
    bool fullyPaid = false;
};
Ownership ownershipOf(Database &db, qint64 userId, qint64 courseId);

struct LessonAccess {
    bool unlocked = false;
    int deniedStatus = 0; // 402 not bought, 403 waiting for an instalment
    QString lockReason;
};
LessonAccess lessonAccess(const Row &lesson, const Ownership &ownership);

// The course as the student sees it, with its chapters and lessons.
Json courseJson(ServerContext &context, const QString &origin, qint64 userId, const Row &course);
// A lesson row joined with its chapter's course_id (column course_id); 404 when unknown.
Row lessonRow(Database &db, qint64 lessonId);
Row publishedCourse(Database &db, qint64 courseId);

} // namespace lms::dev
