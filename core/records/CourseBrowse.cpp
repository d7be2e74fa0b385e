/*
 * Filters a course list by status and by search text. apply keeps the courses that pass
 * matchesFilter and then matchesQuery, in their original order. matchesQuery joins a course's
 * texts with searchHaystack and runs both that and the query through normalize; both sides must go
 * through the same steps or matches are lost.
 */
#include "records/CourseBrowse.h"

#include "text/AsciiDigits.h"

#include <QRegularExpression>

namespace lms::CourseBrowse {

namespace {

bool isFinished(const Course &course)
{
    // With lessonCount 0 the second test holds for any completed count from 0 up, so both callers
    // check the lesson count themselves.
    return course.progressPercent >= 100 || course.completedLessonCount >= course.lessonCount;
}

} // namespace

bool isInProgress(const Course &course)
{
    if (course.lessonCount >= 1 && isFinished(course)) {
        return false;
    }
    // A started continue lesson is enough even while the percentage is still 0.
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
    static const QRegularExpression joiners(QStringLiteral("[\\x{200C}\\x{200D}\\x{FEFF}]"));
    // Persian writes these word parts with a joiner, a blank or nothing between them and the
    // rest of the word; the blank is dropped only at such a seam so that separate words stay apart.
    static const QRegularExpression suffixSeam(
        QStringLiteral("(?<=\\p{Arabic}) (?=(?:ها(?:ی|یی|یم|یت|یش|یمان|یتان|یشان|م|ت|ش|مان|تان|شان)?|ترین|تر|شده)"
                       "(?!\\p{Arabic}))"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression afterHehSeam(QStringLiteral("(?<=ه) (?=(?:ام|ای|اید|ایم|اند)(?!\\p{Arabic}))"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression prefixSeam(QStringLiteral("(?<!\\p{Arabic})(ن?می) (?=\\p{Arabic})"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // The order matters: the seam patterns expect a single plain blank and the letter U+06CC, so
    // letters are unified and white space collapsed before they run. Joiners go before trimming,
    // since one at the edge would shield the blanks behind it.
    QString out = AsciiDigits::convert(text);
    out.remove(joiners);
    out = out.trimmed().toLower();
    out.replace(QChar(0x064A), QChar(0x06CC));
    out.replace(QChar(0x0643), QChar(0x06A9));
    out.replace(whiteSpace, QStringLiteral(" "));
    out.remove(suffixSeam);
    out.remove(afterHehSeam);
    // The prefix is put back and only the blank goes: می روم becomes میروم, the same as when it is
    // typed with U+200C.
    out.replace(prefixSeam, QStringLiteral("\\1"));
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
    // Blank parts are dropped so that they add no extra separators to the joined text.
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QLatin1Char(' '));
}

bool matchesQuery(const Course &course, const QString &query)
{
    const QString q = normalize(query);
    // A blank query matches any course. Otherwise the whole query must occur as one piece; the
    // same words in another order do not match.
    return q.isEmpty() || normalize(searchHaystack(course)).contains(q);
}

QList<Course> apply(CourseBrowseFilter filter, const QList<Course> &courses, const QString &query)
{
    QList<Course> out;
    for (const Course &course : courses) {
        // The filter goes first, so that rejected courses skip the text work.
        if (matchesFilter(course, filter) && matchesQuery(course, query)) {
            out.append(course);
        }
    }
    return out;
}

} // namespace lms::CourseBrowse
