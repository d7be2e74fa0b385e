/*
 * Checks text search over courses and the progress filters, using lists built in memory. The
 * search tests send the same query two ways and expect the same courses: through a CourseSearch,
 * which works on texts prepared once from a list and answers many queries, and through
 * CourseBrowse, which is given the courses themselves. CourseSearch answers with row numbers, so
 * they must be read against the very list its texts were prepared from. The filter test needs no
 * text and looks only at lesson counts, progress and the position to continue from.
 */
#include "records/CourseBrowse.h"
#include "records/CourseSearchIndex.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace lms;

namespace {

// Builds a course with one chapter holding one lesson. The chapter title is the same in every
// course, so a query meant to tell courses apart must not use its words.
Course course(qint64 id, const QString &title, const QString &lessonTitle = {}, const QString &lessonDescription = {})
{
    Course c;
    c.id = id;
    c.title = title;
    Fasl fasl;
    fasl.title = QStringLiteral("فصل اول");
    Lesson lesson;
    lesson.title = lessonTitle;
    lesson.description = lessonDescription;
    fasl.lessons.append(lesson);
    c.fasls.append(fasl);
    return c;
}

// The rows are positions in the list, so it has to be the one the search was prepared from, in the
// same order.
QList<qint64> idsOf(const QList<Course> &courses, const QList<qsizetype> &rows)
{
    QList<qint64> ids;
    for (qsizetype row : rows) {
        ids.append(courses.at(row).id);
    }
    return ids;
}

QList<qint64> idsOf(const QList<Course> &courses)
{
    QList<qint64> ids;
    for (const Course &c : courses) {
        ids.append(c.id);
    }
    return ids;
}

// Built once and kept for the whole run, so the returned reference stays valid. The samples mix
// what the queries vary: ASCII digits in course 1, Persian digits in course 3, and doubled blanks
// in the titles of courses 4 and 5.
const QList<Course> &sampleCourses()
{
    static const QList<Course> courses{
        course(1, QStringLiteral("مبانی پایتون"), QStringLiteral("جلسه 12 حلقه‌ها")),
        course(2, QStringLiteral("طراحی با Figma"), QStringLiteral("کامپوننت‌ها")),
        course(3, QStringLiteral("ریاضی کنکور"), QStringLiteral("ترکیبیات"),
               QStringLiteral("حل تست‌های سال ۱۴۰۲")),
        course(4, QStringLiteral("یک دوره  دیگر"), QStringLiteral("مقدمه"), QStringLiteral("نکته پنهان در توضیح جلسه")),
        course(5, QStringLiteral("Python  Advanced"), QStringLiteral("Decorators")),
    };
    return courses;
}

} // namespace

TEST(CourseSearch, FindsWhatTheStudentMeansToType)
{
    const QList<Course> &courses = sampleCourses();
    auto texts = std::make_shared<const PreparedCourseTexts>(courses);
    struct Case {
        const char *query;
        QList<qint64> ids;
    };
    // An empty query matches every course. Results are compared as lists, so the order of the
    // courses counts too.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5}},
        // Persian digits find ASCII digits and back.
        {"جلسه ۱۲", {1}},
        {"1402", {3}},
        // Arabic kaf and yeh find the Persian letters.
        {"\u0643\u0627\u0645\u067E\u0648\u0646\u0646\u062A", {2}},
        {"\u0631\u064A\u0627\u0636\u064A", {3}},
        // Capitals, outer blanks and doubled inner blanks.
        {"  PYTHON   advanced ", {5}},
        {"figma", {2}},
        // Only a lesson description inside a chapter mentions it.
        {"نکته پنهان", {4}},
        {"یک دوره دیگر", {4}},
        {"هیچ‌جا", {}},
    };
    // One search answers all the queries in turn, so a result held over from the previous query
    // would show. After "جلسه ۱۲" has found only course 1, "1402" must still find course 3.
    CourseSearch search(texts);
    for (const Case &c : cases) {
        const QString query = QString::fromUtf8(c.query);
        EXPECT_EQ(idsOf(courses, search.matching(query)), c.ids) << c.query;
        EXPECT_EQ(idsOf(CourseBrowse::apply(CourseBrowseFilter::all, courses, query)), c.ids) << c.query;
    }
}

TEST(CourseSearch, JoinerBlankAndNothingSpellTheSameWord)
{
    // Each word in its three spellings: with the zero-width non-joiner, with a blank, run together.
    struct Word {
        const char *joiner, *blank, *together;
    };
    // In the first five words the seam stands before an ending or شده; in the last two it follows
    // the verb prefix می or نمی.
    const Word words[] = {
        {"دوره\u200cهای", "دوره های", "دورههای"},    {"کامپوننت\u200cها", "کامپوننت ها", "کامپوننتها"},
        {"بزرگ\u200cترین", "بزرگ ترین", "بزرگترین"}, {"خریده\u200cام", "خریده ام", "خریدهام"},
        {"تکمیل\u200cشده", "تکمیل شده", "تکمیلشده"}, {"می\u200cتوانید", "می توانید", "میتوانید"},
        {"نمی\u200cخواهم", "نمی خواهم", "نمیخواهم"},
    };
    for (const Word &w : words) {
        const QStringList spellings{QString::fromUtf8(w.joiner), QString::fromUtf8(w.blank),
                                    QString::fromUtf8(w.together)};
        // Each spelling in the text is searched with each spelling as the query: nine pairs per
        // word, 63 in all.
        for (const QString &inText : spellings) {
            // The word stands between two others in the title of course 1, forms the whole lesson
            // description of course 2 and is absent from course 3, so 1 and 2 are expected for
            // every pair.
            const QList<Course> courses{course(1, QStringLiteral("آموزش ") + inText + QStringLiteral(" پایتون")),
                                        course(2, QStringLiteral("ریاضی"), QStringLiteral("جلسه اول"), inText),
                                        course(3, QStringLiteral("طراحی با Figma"))};
            CourseSearch search(std::make_shared<const PreparedCourseTexts>(courses));
            for (const QString &query : spellings) {
                const QList<qint64> expected{1, 2};
                EXPECT_EQ(idsOf(courses, search.matching(query)), expected)
                    << "query " << query.toStdString() << " text " << inText.toStdString();
                EXPECT_EQ(idsOf(CourseBrowse::apply(CourseBrowseFilter::all, courses, query)), expected)
                    << "query " << query.toStdString() << " text " << inText.toStdString();
            }
        }
    }
}

TEST(CourseSearch, SeparateWordsStayApart)
{
    struct Case {
        const char *text, *query;
        bool matches;
    };
    // The first case shows why blanks cannot simply be dropped: "برنامه مناسب" run together has مه
    // followed by م, which would wrongly contain "مهم". The other refusals guard against taking
    // part of an ordinary word for a suffix or prefix.
    const Case cases[] = {
        // A blank between two ordinary words is a word break, not a seam.
        {"برنامه مناسب", "مهم", false},
        {"برنامه مناسب", "برنامهمناسب", false},
        // ها that begins a longer word is no plural suffix.
        {"کتاب هانیه", "کتابها", false},
        // A word ending in می is no verb prefix.
        {"علمی تخیلی", "علمیتخیلی", false},
        // Joiners inside a compound vanish whichever word it is.
        {"هیچ\u200cجا", "هیچجا", true},
        {"هیچجا", "هیچ\u200dجا", true},
        {"هیچ\ufeffجا", "هیچجا", true},
        // The words on either side of a seam are still found alone.
        {"دوره های جدید", "دوره", true},
        {"دوره های جدید", "های جدید", true},
        {"دوره های جدید", "دورههای جدید", true},
    };
    for (const Case &c : cases) {
        const QList<Course> courses{course(1, QString::fromUtf8(c.text))};
        const QString query = QString::fromUtf8(c.query);
        CourseSearch search(std::make_shared<const PreparedCourseTexts>(courses));
        EXPECT_EQ(!search.matching(query).isEmpty(), c.matches) << c.text << " / " << c.query;
        EXPECT_EQ(CourseBrowse::matchesQuery(courses.first(), query), c.matches) << c.text << " / " << c.query;
    }
}

TEST(CourseSearch, TypingAndErasingAgreesWithTheFullSearch)
{
    // Random texts over a small alphabet, so prefixes, overlaps and blanks are common.
    const QString alphabet = QStringLiteral("abکیكي ۱1 ");
    // The fixed seed gives the same texts and queries on every run, so a disagreement can be
    // reproduced.
    QRandomGenerator random(7);
    const auto word = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text.append(alphabet.at(random.bounded(static_cast<int>(alphabet.size()))));
        }
        return text;
    };
    QList<Course> courses;
    for (int i = 0; i < 300; ++i) {
        courses.append(course(i, word(12), word(20), word(30)));
    }
    // The same search object takes all the steps of all the rounds, so whatever it might keep
    // between queries is compared with CourseBrowse, which gets the full list each time.
    CourseSearch search(std::make_shared<const PreparedCourseTexts>(courses));
    for (int round = 0; round < 40; ++round) {
        const QString typed = word(6);
        // Each prefix as it is typed, then erased again, then a fresh word.
        QStringList steps;
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            steps << typed.left(n);
        }
        // Starts one character short, since the full word was just searched, and goes down to the
        // empty query. A six-character word thus gives 12 steps, and the 40 rounds give 480
        // comparisons.
        for (qsizetype n = typed.size() - 1; n >= 0; --n) {
            steps << typed.left(n);
        }
        for (const QString &query : steps) {
            ASSERT_EQ(idsOf(courses, search.matching(query)),
                      idsOf(CourseBrowse::apply(CourseBrowseFilter::all, courses, query)))
                << query.toStdString();
        }
    }
}

TEST(CourseBrowseFilters, KeepTheCoursesTheirChipPromises)
{
    Course finished;
    finished.lessonCount = 4;
    finished.progressPercent = 100;
    // A course without lessons must count neither as completed nor as in progress.
    Course empty;
    empty.lessonCount = 0;
    Course at4;
    at4.lessonCount = 3;
    at4.continueLessonId = 9;
    at4.continuePositionSeconds = 4;
    // A copy that differs only in the position, so the two cases pin the limit: 4 seconds is not
    // yet in progress, 5 seconds is.
    Course at5 = at4;
    at5.continuePositionSeconds = 5;
    struct Case {
        // Points at the locals above, which outlive the table.
        const Course *course;
        bool inProgress, completed;
        const char *name;
    };
    const Case cases[] = {
        {&finished, false, true, "progress 100"},
        {&empty, false, false, "no lessons"},
        {&at4, false, false, "continue at 4 s"},
        {&at5, true, false, "continue at 5 s"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CourseBrowse::matchesFilter(*c.course, CourseBrowseFilter::inProgress), c.inProgress) << c.name;
        EXPECT_EQ(CourseBrowse::matchesFilter(*c.course, CourseBrowseFilter::completed), c.completed) << c.name;
    }
}
