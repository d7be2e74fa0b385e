/*
 * Turns course and lesson records into the maps that delegates read. The wording and the choice of
 * mark come from CourseProgressText; the code here mostly sets the key names, so a renamed key
 * must change wherever it is read.
 */
#include "kit/UiKitText.h"

#include "records/ProgressFormat.h"

namespace lms {

namespace {

QString markName(LessonMark mark)
{
    switch (mark) {
    case LessonMark::Completed:
        return QStringLiteral("completed");
    case LessonMark::Locked:
        return QStringLiteral("locked");
    case LessonMark::Play:
        return QStringLiteral("play");
    case LessonMark::Resume:
        return QStringLiteral("resume");
    }
    // Reached only by a value outside the named marks, which then shows as play.
    return QStringLiteral("play");
}

} // namespace

QString UiKitText::firstGrapheme(const QString &name) const
{
    // The qualified name picks the free function; without it the method would call itself.
    return lms::firstGrapheme(name);
}

QVariantMap UiKitText::summaryMap(const Course &course)
{
    const CourseSummaryText text = CourseProgressText::summary(course);
    return {
        {QStringLiteral("visible"), text.visible},
        {QStringLiteral("percent"), text.percent},
        {QStringLiteral("percentLabel"), text.percentLabel},
        {QStringLiteral("progressLine"), text.progressLine},
        {QStringLiteral("hasContinuePoint"), text.hasContinuePoint},
        {QStringLiteral("continueLine"), text.continueLine},
        {QStringLiteral("hasPrimaryLesson"), text.hasPrimaryLesson},
        {QStringLiteral("actionLabel"), text.actionLabel},
    };
}

QVariantMap UiKitText::lessonMarkMap(const Lesson &lesson, bool playable)
{
    const LessonMark mark = CourseProgressText::lessonMark(lesson, playable);
    // The percentLabel key is present for every mark, with an empty text unless the mark is
    // Resume.
    return {
        {QStringLiteral("mark"), markName(mark)},
        {QStringLiteral("percentLabel"),
         mark == LessonMark::Resume ? ProgressFormat::percentLabel(lesson.progressPercent) : QString()},
    };
}

} // namespace lms
