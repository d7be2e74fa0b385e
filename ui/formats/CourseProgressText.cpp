/*
 * Turns course and lesson records into the texts and marks that show progress. summary fills a
 * struct and libraryCourseSubtitle builds a single line, but both rest on the same progressLine
 * and continueTitle helpers, so a wording changed there changes in both places. The functions keep
 * no state between calls. The percentage goes into the texts as the record gives it; limiting it
 * is a separate step, clampedPercent.
 */
#include "formats/CourseProgressText.h"

#include "records/ProgressFormat.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace lms {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The title sent with the course wins unless it is blank; otherwise the lesson it points to is
// looked up. Empty when neither gives a title, and callers then leave the title out.
QString continueTitle(const Course &course)
{
    if (course.continueLessonTitle && !course.continueLessonTitle->trimmed().isEmpty()) {
        return *course.continueLessonTitle;
    }
    // Outline answers may name the lesson only by id.
    if (const auto lesson = course.continueLesson()) {
        return lesson->title;
    }
    return {};
}

QString progressLine(const Course &course)
{
    return ProgressFormat::courseProgressLine(course.completedLessonCount, CourseProgressText::totalLessons(course),
                                              course.progressPercent);
}

} // namespace

namespace CourseProgressText {

qint64 clampedPercent(qint64 percent)
{
    return std::clamp<qint64>(percent, 0, 100);
}

// A count of zero or less is taken as not given, and the lessons of the outline are counted
// instead.
qint64 totalLessons(const Course &course)
{
    if (course.lessonCount > 0) {
        return course.lessonCount;
    }
    return course.flatLessons().size();
}

bool hasContinuePoint(const Course &course)
{
    return course.continueLessonId.has_value() && course.continuePositionSeconds >= 5;
}

QString continueLine(const Course &course)
{
    QString line = ProgressFormat::continueFrom(course.continuePositionSeconds);
    const QString title = continueTitle(course);
    if (!title.isEmpty()) {
        line += kSeparator + title;
    }
    return line;
}

CourseSummaryText summary(const Course &course)
{
    CourseSummaryText text;
    // Returns the struct with its defaults, so visible stays false for a course that is not bought
    // or has no lessons.
    if (!course.hasPurchase || totalLessons(course) <= 0) {
        return text;
    }
    text.visible = true;
    text.percent = course.progressPercent;
    text.percentLabel = ProgressFormat::percentLabel(course.progressPercent);
    text.progressLine = progressLine(course);
    text.hasContinuePoint = hasContinuePoint(course);
    if (text.hasContinuePoint) {
        text.continueLine = continueLine(course);
    }
    text.hasPrimaryLesson = course.primaryActionLesson().has_value();
    // The continue point is asked first: a course at 0 percent with a position of 30 seconds says
    // continue, not start.
    if (text.hasContinuePoint) {
        text.actionLabel = QStringLiteral("ادامه دوره");
    } else if (course.progressPercent < 1) {
        text.actionLabel = QStringLiteral("شروع دوره");
    } else {
        text.actionLabel = QStringLiteral("ادامه تماشا");
    }
    return text;
}

LessonMark lessonMark(const Lesson &lesson, bool playable)
{
    // Comes before the lock, so a finished lesson keeps its mark even when it can no longer be
    // played.
    if (lesson.isCompleted) {
        return LessonMark::Completed;
    }
    if (!playable) {
        return LessonMark::Locked;
    }
    return lesson.canResume() ? LessonMark::Resume : LessonMark::Play;
}

QString libraryCourseSubtitle(const Course &course)
{
    if (!course.hasPurchase) {
        return QStringLiteral("خرید این دوره");
    }
    QStringList parts{progressLine(course)};
    // For whole seconds this is the same limit as hasContinuePoint: 4 is too early, 5 counts. As
    // it is asked before the percentage, a course at 100 percent with such a position shows the
    // position and not the completed text.
    if (course.continueLessonId && course.continuePositionSeconds > 4) {
        parts << ProgressFormat::continueFrom(course.continuePositionSeconds);
        const QString title = continueTitle(course);
        if (!title.isEmpty()) {
            parts << title;
        }
    } else if (course.progressPercent <= 0) {
        parts << QStringLiteral("شروع دوره");
    } else if (course.progressPercent < 100) {
        parts << QStringLiteral("ادامه تماشا");
    } else {
        parts << QStringLiteral("تکمیل‌شده");
    }
    return parts.join(kSeparator);
}

} // namespace CourseProgressText

QString firstGrapheme(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    // An emoji can take several UTF-16 units, so cutting after the first one could leave half a
    // character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

} // namespace lms
