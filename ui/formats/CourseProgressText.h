#pragma once

#include "records/Course.h"

#include <QString>

namespace lms {

// What `CourseProgressSummary` shows for a course; `visible` false means nothing at all.
struct CourseSummaryText {
    bool visible = false;
    qint64 percent = 0;
    QString percentLabel;
    QString progressLine;
    bool hasContinuePoint = false;
    QString continueLine;
    bool hasPrimaryLesson = false;
    QString actionLabel;
};

// The right-hand mark of a lesson row, in order of precedence.
enum class LessonMark {
    Completed,
    Locked,
    Play,
    Resume,
};

// The texts of the progress components, chosen from the course and lesson records.
namespace CourseProgressText {

// Percent limited to 0..100, as the bars draw it.
qint64 clampedPercent(qint64 percent);
// The number of lessons of the course: its `lessonCount`, else the lessons of its outline.
qint64 totalLessons(const Course &course);
// A continue lesson is named and its position is at least 5 seconds.
bool hasContinuePoint(const Course &course);
// `ProgressFormat::continueFrom` of the position, then " · " and the lesson title when there is one.
QString continueLine(const Course &course);
CourseSummaryText summary(const Course &course);
LessonMark lessonMark(const Lesson &lesson, bool playable);
// The second line of a my-courses row.
QString libraryCourseSubtitle(const Course &course);

} // namespace CourseProgressText

// The first user-perceived character of `text` (a whole emoji or a letter with its marks),
// "?" when the text is empty or blank.
QString firstGrapheme(const QString &text);

} // namespace lms
