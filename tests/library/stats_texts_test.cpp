// The statistics page's texts and chart scaling, computed without a window.
#include "formats/WatchDuration.h"
#include "stats/StatsChart.h"
#include "stats/StatsViewModel.h"

#include <gtest/gtest.h>

using namespace lms;

// The unit is chosen from the raw seconds before any rounding, so 3599 s stays in minutes and
// reads "60", while 3600 s switches to hours. Minutes round half up: 89 s is 1.48 and gives 1, 90
// s gives 2, and 150 s gives 3. Hours keep one decimal: 3779 s is 1.0497 and gives 1.0, while 3780
// s is 1.05 and gives 1.1.
TEST(WatchDuration, SecondsMinutesAndHoursAtTheirEdges)
{
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {0, "0 ثانیه"},     {59, "59 ثانیه"},   {60, "1 دقیقه"},    {89, "1 دقیقه"},
        {90, "2 دقیقه"},    {150, "3 دقیقه"},   {3599, "60 دقیقه"}, {3600, "1.0 ساعت"},
        {5400, "1.5 ساعت"}, {3779, "1.0 ساعت"}, {3780, "1.1 ساعت"}, {360000, "100.0 ساعت"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatWatchDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

// Each fraction is the day's seconds over the largest day, raised to at least 0.04. With 100000 as
// the largest, 3999 gives 0.03999 and is lifted to 0.04, while 5000 keeps its own 0.05. An
// all-zero list has no usable maximum and must still give stubs instead of dividing by zero.
TEST(StatsChart, DayBarsAgainstTheBusiestDayWithAVisibleStub)
{
    const struct {
        const char *name;
        QList<qint64> seconds;
        QList<double> fractions;
    } cases[] = {
        {"proportional", {100, 50, 25}, {1.0, 0.5, 0.25}},
        {"zero and negative days are stubs", {0, 200, -5}, {0.04, 1.0, 0.04}},
        {"one huge day: the small ones are stubs", {1, 100000, 3999, 5000}, {0.04, 1.0, 0.04, 0.05}},
        {"all zero: every day a stub, not empty space", {0, 0, 0}, {0.04, 0.04, 0.04}},
        {"one second is a full bar", {1}, {1.0}},
        {"no days", {}, {}},
    };
    for (const auto &c : cases) {
        const QList<double> got = StatsChart::dayFractions(c.seconds);
        // Stops this test on a length mismatch, because the loop below indexes the expected list
        // by the size of the result.
        ASSERT_EQ(got.size(), c.fractions.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got.at(i), c.fractions.at(i)) << c.name << " at " << i;
        }
    }
}

// Courses use the same division by the largest value but have no minimum, so an unwatched course
// gets exactly 0.0 and a negative time is clamped to it.
TEST(StatsChart, CourseBarsAgainstTheMostWatchedCourse)
{
    const struct {
        const char *name;
        QList<qint64> seconds;
        QList<double> fractions;
    } cases[] = {
        {"proportional", {600, 1200, 300}, {0.5, 1.0, 0.25}},
        {"no stub for courses", {0, 1000}, {0.0, 1.0}},
        {"all zero", {0, 0}, {0.0, 0.0}},
        {"negative clamps to empty", {-30, 60}, {0.0, 1.0}},
    };
    for (const auto &c : cases) {
        const QList<double> got = StatsChart::courseFractions(c.seconds);
        ASSERT_EQ(got.size(), c.fractions.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got.at(i), c.fractions.at(i)) << c.name << " at " << i;
        }
    }
}

TEST(StatsTexts, DayBarsNameTheirJalaliDayAndDuration)
{
    const QList<StatsDayBar> bars = StatsViewModel::dayBarsOf(
        {{QStringLiteral("2024-07-30"), 1500}, {QStringLiteral("2025-03-21"), 0}, {QStringLiteral("دیروز"), 30}});
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0].accessibleName, QStringLiteral("روز 1403/05/09: 25 دقیقه"));
    EXPECT_EQ(bars[0].tooltip, QStringLiteral("1403/05/09\n25 دقیقه"));
    EXPECT_FALSE(bars[0].idle);
    EXPECT_EQ(bars[1].accessibleName, QStringLiteral("روز 1404/01/01: 0 ثانیه"));
    EXPECT_TRUE(bars[1].idle) << "an idle day is drawn grey";
    // Bars 1 and 2 share the stub height for different reasons: the first has 0 s, the second has
    // 30 of 1500 s, which is 0.02 and below the stub. So idle has to come from the seconds and
    // cannot be derived from the fraction.
    EXPECT_DOUBLE_EQ(bars[1].fraction, StatsChart::kDayStub);
    EXPECT_EQ(bars[2].tooltip, QStringLiteral("دیروز\n30 ثانیه")) << "a label that is not a date stays as sent";
    EXPECT_FALSE(bars[2].idle) << "a tiny day is still drawn in the primary colour";
    EXPECT_DOUBLE_EQ(bars[2].fraction, StatsChart::kDayStub);
}

TEST(StatsTexts, CourseRowsAndKeyFigures)
{
    // The two numbers after the seconds are lessons done and lessons in total. A total of 0 drops
    // the "2 of 8" part together with its separator.
    const QList<StatsCourseBar> rows = StatsViewModel::courseBarsOf(
        {{QStringLiteral("پایتون"), 5400, 2, 8}, {QStringLiteral("بدون جلسه"), 45, 0, 0}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].duration, QStringLiteral("1.5 ساعت"));
    EXPECT_EQ(rows[0].detail, QStringLiteral("2 از 8 جلسه · 1.5 ساعت"));
    EXPECT_EQ(rows[0].accessibleName, QStringLiteral("دوره پایتون: 2 از 8 جلسه · 1.5 ساعت"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("45 ثانیه")) << "no lessons: the duration alone";

    StudentStats stats;
    stats.seconds = 7200;
    stats.completions = 12;
    stats.courses = 3;
    stats.streakDays = 4;
    const QList<StatsFigure> figures = StatsViewModel::figuresOf(stats);
    QStringList names;
    for (const StatsFigure &figure : figures) {
        names << figure.accessibleName;
    }
    // Comparing the whole list fixes the order of the figures as well as their wording.
    EXPECT_EQ(
        names,
        (QStringList{QStringLiteral("زمان یادگیری شما: 2.0 ساعت"), QStringLiteral("جلسات تمام‌شده: 12"),
                     QStringLiteral("دوره‌های فعال: 3"), QStringLiteral("روزهای پیاپی: 4")}));
}
