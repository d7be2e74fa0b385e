// The statistics and meetings view models against the embedded server and its seeded student.
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "LibraryTestSupport.h"
#include "application/AppServices.h"
#include "formats/JalaliFormat.h"
#include "formats/WatchDuration.h"
#include "meetings/MeetingsViewModel.h"
#include "navigation/AppRouter.h"
#include "resources/PageResources.h"
#include "stats/StatsViewModel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace lms;

namespace {

using LibraryEndToEnd = test::LibraryPagesTest;

// The seeded watching: 30 days back from today, every fourth day idle.
qint64 seededSeconds()
{
    // This repeats the server's seeding rule, so the two have to change together. Day 0 gives 300
    // seconds, day 1 gives 437, and day 12 gives 300 + 1644 % 1500 = 444. An active day therefore
    // lies between 300 and 1799 seconds.
    qint64 total = 0;
    for (int i = 0; i < 30; ++i) {
        if (i % 4 != 3) {
            total += 300 + (i * 137) % 1500;
        }
    }
    return total;
}

} // namespace

TEST_F(LibraryEndToEnd, StatisticsShowTheSeededFigures)
{
    signIn();
    auto stats = loaded(services->newStatsViewModel(nullptr));
    ASSERT_TRUE(stats->hasStats()) << stats->errorText().toStdString();
    // The accessible name holds both label and value, so one string checks the two together.
    QStringList figures;
    for (const QVariant &figure : stats->figures()) {
        figures << figure.value<StatsFigure>().accessibleName;
    }
    ASSERT_EQ(figures.size(), 4);
    EXPECT_EQ(figures[0], QStringLiteral("زمان یادگیری شما: ") + formatWatchDuration(seededSeconds()));
    EXPECT_EQ(figures[2], QStringLiteral("دوره‌های فعال: 3"));
    // Days 0, 1 and 2 of the seed are active and day 3 is idle, which makes a streak of three.
    EXPECT_EQ(figures[3], QStringLiteral("روزهای پیاپی: 3"));

    const QVariantList days = stats->days();
    ASSERT_EQ(days.size(), 30);
    int idle = 0;
    for (const QVariant &day : days) {
        idle += day.value<StatsDayBar>().idle ? 1 : 0;
    }
    // The idle days are 3, 7, 11, 15, 19, 23 and 27, seven of the thirty.
    EXPECT_EQ(idle, 7);
    // Days run from oldest to newest, so today is the last bar.
    const StatsDayBar today = days.last().value<StatsDayBar>();
    EXPECT_TRUE(
        today.accessibleName.startsWith(QStringLiteral("روز ") + JalaliFormat::day(QDateTime::currentDateTime())))
        << today.accessibleName.toStdString() << ": the chart ends today, in the Jalali calendar";

    const QVariantList courses = stats->courses();
    ASSERT_EQ(courses.size(), 3);
    // One matching row is enough, so the test does not depend on the order of the courses.
    bool halfWay = false;
    for (const QVariant &row : courses) {
        halfWay = halfWay || row.value<StatsCourseBar>().detail.startsWith(QStringLiteral("2 از "));
    }
    EXPECT_TRUE(halfWay) << "the course with two lessons completed";
    EXPECT_FALSE(stats->coursesEmpty());
}

TEST_F(LibraryEndToEnd, ANewStudentHasEmptyStatisticsAndNoMeetings)
{
    // Signing up logs the seeded student out first, so the models made below load the new account.
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09357654321"), nationalIdFor(QStringLiteral("123456789"))));
    auto stats = loaded(services->newStatsViewModel(nullptr));
    ASSERT_TRUE(stats->hasStats()) << stats->errorText().toStdString();
    EXPECT_EQ(stats->figures().first().value<StatsFigure>().value, QStringLiteral("0 ثانیه"));
    EXPECT_TRUE(stats->coursesEmpty());
    const QVariantList days = stats->days();
    ASSERT_EQ(days.size(), 30);
    for (const QVariant &day : days) {
        EXPECT_TRUE(day.value<StatsDayBar>().idle);
        // An idle day keeps a fraction of 0.04 instead of zero, so all thirty bars have some
        // height even for a student who watched nothing.
        EXPECT_DOUBLE_EQ(day.value<StatsDayBar>().fraction, 0.04);
    }

    auto meetings = loaded(services->newMeetingsViewModel(nullptr));
    EXPECT_TRUE(meetings->errorText().isEmpty()) << meetings->errorText().toStdString();
    EXPECT_TRUE(meetings->empty());
}

TEST_F(LibraryEndToEnd, MeetingsListAndJoinOnlyThroughHttps)
{
    signIn();
    // The row is written straight into the server's database before the page loads. Its start lies
    // eight days ahead, and the checks below expect it as the last row.
    ASSERT_TRUE(test::addMeeting(server->dataDir(), QStringLiteral("جلسهٔ برنامهٔ دیگر"),
                                 QStringLiteral("zoommtg://zoom.us/join?confno=1")));
    auto page = loaded(services->newMeetingsViewModel(nullptr));
    MeetingListModel &list = *page->meetings();
    // Three seeded meetings and the one just added.
    ASSERT_EQ(list.rowCount(), 4) << page->errorText().toStdString();
    const auto role = [&](int row, int r) { return list.data(list.index(row), r).toString(); };
    EXPECT_EQ(role(0, MeetingListModel::TitleRole), QStringLiteral("رفع اشکال پایتون"));
    EXPECT_EQ(role(1, MeetingListModel::TitleRole), QStringLiteral("نقد پروژه‌های فیگما"));
    EXPECT_EQ(role(2, MeetingListModel::TitleRole), QStringLiteral("معرفی دوره‌های ترم جدید"));
    EXPECT_FALSE(role(0, MeetingListModel::CourseTitleRole).isEmpty());
    EXPECT_TRUE(role(2, MeetingListModel::CourseTitleRole).isEmpty()) << "a general meeting has no course";
    // By default `\d` matches only ASCII digits in QRegularExpression, so a time written in
    // Persian digits would fail here, as would a Gregorian year.
    const QRegularExpression jalali(QStringLiteral("^14\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));
    EXPECT_TRUE(jalali.match(role(0, MeetingListModel::TimeTextRole)).hasMatch())
        << role(0, MeetingListModel::TimeTextRole).toStdString();
    // The title and time in the name tell apart buttons that otherwise read the same.
    EXPECT_EQ(role(1, MeetingListModel::JoinAccessibleNameRole),
              QStringLiteral("ورود به جلسهٔ نقد پروژه‌های فیگما، ")
                  + role(1, MeetingListModel::TimeTextRole));

    // The address is checked without waiting, so join() has to hand it to the browser before it
    // returns.
    page->join(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(opened.first().host().startsWith(QStringLiteral("meet.")));
    EXPECT_TRUE(role(1, MeetingListModel::JoinErrorRole).isEmpty());

    // Row 3 is the added meeting, whose zoommtg address has to be refused. The count stays at 1
    // from the earlier join.
    page->join(3);
    EXPECT_EQ(opened.size(), 1) << "an address that is not https never reaches the browser";
    EXPECT_EQ(
        role(3, MeetingListModel::JoinErrorRole),
        QStringLiteral(
            "نشانی‌ای که سرور فرستاد امن نیست و باز نشد. با پشتیبانی تماس بگیرید."));
    EXPECT_TRUE(role(1, MeetingListModel::JoinErrorRole).isEmpty()) << "the refusal shows on its own card only";
}
