/*
 * Checks the Persian progress texts, lesson marks and button labels that are worked out from a
 * course or lesson record, along with the initial taken from a person's name. Two helpers build
 * records in memory; each test changes the fields it is about, passes the record to a function and
 * compares the result. No server, window or shared state is involved, so the tests can run in any
 * order. A resume position counts from five seconds on, a limit tested separately for the course
 * summary, the lesson mark and the library subtitle.
 */
#include "formats/CourseProgressText.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

// Duration and position are left at their defaults for tests to fill in. The title carries the id,
// "درس 1" for lesson 1, which lets a test recognise a title taken from the outline.
Lesson lesson(qint64 id, bool video, bool unlocked, bool completed = false)
{
    Lesson l;
    l.id = id;
    l.title = QStringLiteral("درس ") + QString::number(id);
    l.hasVideo = video;
    l.isUnlocked = unlocked;
    l.isCompleted = completed;
    return l;
}

// An owned course of one chapter whose lessons are given.
Course ownedCourse(QList<Lesson> lessons, qint64 percent = 0, qint64 completed = 0)
{
    Course c;
    c.id = 7;
    c.title = QStringLiteral("دوره");
    c.hasPurchase = true;
    // Read before the list is moved into the chapter below; after the move its size could no
    // longer be relied on.
    c.lessonCount = lessons.size();
    // Taken as given, not counted from the lessons' own flags, so a test can pass numbers that
    // disagree, such as 5 completed out of 2.
    c.completedLessonCount = completed;
    c.progressPercent = percent;
    Fasl f;
    f.id = 1;
    f.title = QStringLiteral("فصل");
    f.lessons = std::move(lessons);
    c.fasls = {f};
    return c;
}

} // namespace

TEST(CourseProgressSummary, NothingForCoursesNotOwnedOrWithoutLessons)
{
    Course notOwned = ownedCourse({lesson(1, true, true)});
    notOwned.hasPurchase = false;
    EXPECT_FALSE(CourseProgressText::summary(notOwned).visible);

    Course empty = ownedCourse({});
    EXPECT_FALSE(CourseProgressText::summary(empty).visible);

    // A my-courses record names its lesson count without the outline.
    Course countOnly;
    countOnly.hasPurchase = true;
    countOnly.lessonCount = 3;
    EXPECT_TRUE(CourseProgressText::summary(countOnly).visible);
    EXPECT_EQ(CourseProgressText::summary(countOnly).progressLine, QStringLiteral("0٪ · 0 از 3 جلسه"));
}

// The continue lesson is set in all three cases, so the position alone decides. At 4 seconds the
// label falls back to the one for a course with progress, here 40 percent.
TEST(CourseProgressSummary, ContinuePointStartsAtFiveSeconds)
{
    struct Case {
        qint64 position;
        bool continuePoint;
        const char *action;
    };
    const Case cases[] = {
        {4, false, "ادامه تماشا"},
        {5, true, "ادامه دوره"},
        {75, true, "ادامه دوره"},
    };
    for (const Case &c : cases) {
        Course course = ownedCourse({lesson(1, true, true, true), lesson(2, true, true)}, 40, 1);
        course.continueLessonId = 2;
        course.continueLessonTitle = QStringLiteral("مقدمه");
        course.continuePositionSeconds = c.position;
        const CourseSummaryText s = CourseProgressText::summary(course);
        SCOPED_TRACE(c.position);
        EXPECT_EQ(s.hasContinuePoint, c.continuePoint);
        EXPECT_EQ(s.actionLabel, QString::fromUtf8(c.action));
        EXPECT_TRUE(s.hasPrimaryLesson);
        EXPECT_EQ(s.percentLabel, QStringLiteral("40٪"));
        EXPECT_EQ(s.progressLine, QStringLiteral("40٪ · 1 از 2 جلسه"));
    }

    Course course = ownedCourse({lesson(1, true, true)}, 10);
    course.continueLessonId = 1;
    course.continueLessonTitle = QStringLiteral("مقدمه");
    course.continuePositionSeconds = 5;
    EXPECT_EQ(CourseProgressText::summary(course).continueLine, QStringLiteral("ادامه از 0:05 · مقدمه"));
    // Five seconds was written as 0:05, while 125 seconds is given in whole minutes: 125 / 60 = 2,
    // with the remaining 5 seconds dropped.
    course.continuePositionSeconds = 125;
    EXPECT_EQ(CourseProgressText::summary(course).continueLine, QStringLiteral("ادامه از دقیقه 2 · مقدمه"));
    // Without a title in the record the outline's title of that lesson is used; with neither, no " · ".
    course.continueLessonTitle.reset();
    EXPECT_EQ(CourseProgressText::summary(course).continueLine, QStringLiteral("ادامه از دقیقه 2 · درس 1"));
    // Clears the outline's title as well, so both sources of a name are gone.
    course.fasls.first().lessons.first().title.clear();
    EXPECT_EQ(CourseProgressText::summary(course).continueLine, QStringLiteral("ادامه از دقیقه 2"));
}

TEST(CourseProgressSummary, ActionLabelAndPrimaryLesson)
{
    Course fresh = ownedCourse({lesson(1, true, true)}, 0);
    EXPECT_EQ(CourseProgressText::summary(fresh).actionLabel, QStringLiteral("شروع دوره"));
    EXPECT_FALSE(CourseProgressText::summary(fresh).hasContinuePoint);

    // One percent without a continue lesson is enough to change the label from starting to
    // continuing.
    Course watching = ownedCourse({lesson(1, true, true)}, 1);
    EXPECT_EQ(CourseProgressText::summary(watching).actionLabel, QStringLiteral("ادامه تماشا"));

    // Nothing playable: the box shows, but without its button.
    Course locked = ownedCourse({lesson(1, true, false), lesson(2, false, true)}, 0);
    const CourseSummaryText s = CourseProgressText::summary(locked);
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.hasPrimaryLesson);
}

// The limits hold for the bar; the library subtitle prints the percentage as it came, as its -3
// case shows.
TEST(CourseProgressSummary, BarPercentIsClamped)
{
    EXPECT_EQ(CourseProgressText::clampedPercent(-5), 0);
    EXPECT_EQ(CourseProgressText::clampedPercent(0), 0);
    EXPECT_EQ(CourseProgressText::clampedPercent(55), 55);
    EXPECT_EQ(CourseProgressText::clampedPercent(130), 100);
}

TEST(LessonProgressTrailing, MarkFollowsCompletionLockAndResume)
{
    struct Case {
        bool completed;
        bool playable;
        qint64 duration;
        qint64 position;
        LessonMark mark;
    };
    // With a duration of 600, position 591 leaves 9 seconds and still resumes, while 592 leaves 8
    // and counts as watched to the end. With a duration of 0 there is no end to measure from, so
    // just the five-second start applies.
    const Case cases[] = {
        {true, false, 600, 300, LessonMark::Completed}, // completed wins over the lock
        {false, false, 600, 300, LessonMark::Locked},   {false, true, 600, 4, LessonMark::Play},
        {false, true, 600, 5, LessonMark::Resume},      {false, true, 600, 591, LessonMark::Resume},
        {false, true, 600, 592, LessonMark::Play}, // within 8 s of the end
        {false, true, 0, 30, LessonMark::Resume}, // duration unknown
    };
    for (const Case &c : cases) {
        // The same flag is used for the lesson's lock and for the argument of lessonMark, so the
        // two agree in every case.
        Lesson l = lesson(1, true, c.playable, c.completed);
        l.durationSeconds = c.duration;
        l.positionSeconds = c.position;
        SCOPED_TRACE(testing::Message() << c.completed << c.playable << c.duration << ' ' << c.position);
        EXPECT_EQ(CourseProgressText::lessonMark(l, c.playable), c.mark);
    }
}

TEST(LibraryCourseSubtitle, JoinsProgressWithContinueOrStatus)
{
    Course notOwned = ownedCourse({lesson(1, true, true)});
    notOwned.hasPurchase = false;
    EXPECT_EQ(CourseProgressText::libraryCourseSubtitle(notOwned), QStringLiteral("خرید این دوره"));

    struct Case {
        qint64 percent;
        qint64 completed;
        const char *expected;
    };
    // Without a continue point the percentage picks the ending: zero or less means start, 100
    // means finished, and the values between mean continue watching.
    const Case statuses[] = {
        {0, 0, "0٪ · 0 از 2 جلسه · شروع دوره"},
        {-3, 0, "-3٪ · 0 از 2 جلسه · شروع دوره"},
        {50, 1, "50٪ · 1 از 2 جلسه · ادامه تماشا"},
        {99, 1, "99٪ · 1 از 2 جلسه · ادامه تماشا"},
        {100, 2, "100٪ · 2 از 2 جلسه · تکمیل‌شده"},
        {100, 5, "100٪ · 2 از 2 جلسه · تکمیل‌شده"}, // completed count limited to the total
    };
    for (const Case &c : statuses) {
        const Course course = ownedCourse({lesson(1, true, true), lesson(2, true, true)}, c.percent, c.completed);
        EXPECT_EQ(CourseProgressText::libraryCourseSubtitle(course), QString::fromUtf8(c.expected));
    }

    // From five seconds on, the continue line takes the place of the status; at four seconds the
    // status for 30 percent returns.
    Course resumed = ownedCourse({lesson(1, true, true), lesson(2, true, true)}, 30, 0);
    resumed.continueLessonId = 2;
    resumed.continueLessonTitle = QStringLiteral("جلسه دوم");
    resumed.continuePositionSeconds = 5;
    EXPECT_EQ(CourseProgressText::libraryCourseSubtitle(resumed),
              QStringLiteral("30٪ · 0 از 2 جلسه · ادامه از 0:05 · جلسه دوم"));
    resumed.continuePositionSeconds = 4;
    EXPECT_EQ(CourseProgressText::libraryCourseSubtitle(resumed), QStringLiteral("30٪ · 0 از 2 جلسه · ادامه تماشا"));
}

// Leading blanks are skipped and a name with nothing else gives a question mark. The emoji cases
// matter because one visible sign can span several QChars: the thumb with its skin tone takes
// four, as does the flag, so cutting after the first QChar would leave half a character.
TEST(LmsAvatarInitial, FirstWholeGraphemeOrQuestionMark)
{
    struct Case {
        QString name;
        QString initial;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("?")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QStringLiteral("علی رضایی"), QStringLiteral("ع")},
        {QStringLiteral(" Sara"), QStringLiteral("S")},
        // A letter with a combining mark stays whole.
        {QStringLiteral("e\u0301mile"), QStringLiteral("e\u0301")},
        {QStringLiteral("\u0622\u0654x"), QStringLiteral("\u0622\u0654")},
        // Emoji outside the BMP, with a skin tone, and a flag of two regional indicators.
        {QStringLiteral("\U0001F600 smile"), QStringLiteral("\U0001F600")},
        {QStringLiteral("\U0001F44D\U0001F3FDok"), QStringLiteral("\U0001F44D\U0001F3FD")},
        {QStringLiteral("\U0001F1EE\U0001F1F7 Iran"), QStringLiteral("\U0001F1EE\U0001F1F7")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstGrapheme(c.name), c.initial) << c.name.toStdString();
    }
}
