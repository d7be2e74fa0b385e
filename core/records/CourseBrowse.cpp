#include "records/CourseBrowse.h"

#include "text/AsciiDigits.h"

#include <QRegularExpression>

namespace lms::CourseBrowse {

namespace {

bool isFinished(const Course &course)
{
    return course.progressPercent >= 100 || course.completedLessonCount >= course.lessonCount;
}

} // namespace

bool isInProgress(const Course &course)
{
    if (course.lessonCount >= 1 && isFinished(course)) {
        return false;
    }
    if (course.continueLessonId && course.continuePositionSeconds > 4) {
        return true;
    }
    return course.progressPercent >= 1 && course.progressPercent <= 99;
}

bool matchesFilter(const Course &course, CourseBrowseFilter filter)
{
    switch (filter) {
    case CourseBrowseFilter::all:
        return true;
    case CourseBrowseFilter::purchased:
        return course.hasPurchase;
    case CourseBrowseFilter::notPurchased:
        return !course.hasPurchase;
    case CourseBrowseFilter::inProgress:
        return isInProgress(course);
    case CourseBrowseFilter::completed:
        return course.lessonCount > 0 && isFinished(course);
    }
    return false;
}

QString normalize(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = AsciiDigits::convert(text).trimmed().toLower();
    out.replace(QChar(0x064A), QChar(0x06CC));
    out.replace(QChar(0x0643), QChar(0x06A9));
    out.replace(whiteSpace, QStringLiteral(" "));
    return out;
}

QString searchHaystack(const Course &course)
{
    QStringList parts{course.title, course.description};
    if (course.continueLessonTitle && !course.continueLessonTitle->isEmpty()) {
        parts << *course.continueLessonTitle;
    }
    if (!course.searchIndex.isEmpty()) {
        parts << course.searchIndex;
    }
    for (const Fasl &fasl : course.fasls) {
        parts << fasl.title << fasl.description;
        for (const Lesson &lesson : fasl.lessons) {
            parts << lesson.title << lesson.description;
        }
    }
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QLatin1Char(' '));
}

bool matchesQuery(const Course &course, const QString &query)
{
    const QString q = normalize(query);
    return q.isEmpty() || normalize(searchHaystack(course)).contains(q);
}

QList<Course> apply(CourseBrowseFilter filter, const QList<Course> &courses, const QString &query)
{
    QList<Course> out;
    for (const Course &course : courses) {
        if (matchesFilter(course, filter) && matchesQuery(course, query)) {
            out.append(course);
        }
    }
    return out;
}

} // namespace lms::CourseBrowse
