/*
 * Pins the wording and rules of the course pages' text helpers: summary lines, HTML detection,
 * lesson rows, PDF file names and call slots. Most tests walk a table of inputs beside the exact
 * Persian text expected, so a change of wording or separator fails here first. The slot test
 * depends on the local time zone, which it settles before its first conversion. It then passes one
 * list of slot texts through both the grouping helper and the booking view model, whose days must
 * agree.
 */
#include "callbooking/CourseCallBookingViewModel.h"
#include "course/CourseTexts.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace lms;

namespace {

// The three numbers share one type, so swapped arguments still compile: chapters, then lessons,
// then seconds. Other fields keep their defaults.
Course courseWith(qint64 fasls, qint64 lessons, qint64 seconds)
{
    Course course;
    course.faslCount = fasls;
    course.lessonCount = lessons;
    course.durationSeconds = seconds;
    return course;
}

// The suite runs with TZ fixed by ctest; a direct run gets the same zone here.
void fixTimeZone()
{
    // A zone that is already set wins. In the POSIX form the sign is reversed: -03:30 after the
    // name means local time is 3:30 ahead of UTC. Without tzset the C library may go on using the
    // zone it read earlier.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "<+0330>-03:30");
        tzset();
    }
}

} // namespace

TEST(CourseTexts, MetaLinesCountChaptersLessonsAndWholeHours)
{
    struct Case {
        qint64 fasls, lessons, seconds;
        const char *catalog;
        const char *hero;
    };
    // Hours round up once there is a full minute: 59 s gives no hours, 60 s gives 1, 3601 s gives
    // 2 and 7300 s (just over two hours) gives 3. A part that is zero is left out along with its
    // separator. With no parts at all the catalog line falls back to a general title, while the
    // hero line stays empty.
    const Case cases[] = {
        {0, 0, 0, "دوره آموزشی Tarnik", ""},
        {0, 0, 59, "دوره آموزشی Tarnik", ""},
        {0, 0, 60, "1 ساعت آموزشی", "1 ساعت"},
        {0, 0, 3600, "1 ساعت آموزشی", "1 ساعت"},
        {0, 0, 3601, "2 ساعت آموزشی", "2 ساعت"},
        {3, 12, 0, "3 فصل · 12 جلسه", "3 فصل · 12 جلسه"},
        {1, 0, 7300, "1 فصل · 3 ساعت آموزشی", "1 فصل · 3 ساعت"},
    };
    for (const Case &c : cases) {
        const Course course = courseWith(c.fasls, c.lessons, c.seconds);
        EXPECT_EQ(CourseTexts::catalogMetaLine(course), QString::fromUtf8(c.catalog)) << c.seconds;
        EXPECT_EQ(CourseTexts::heroMetaLine(course), QString::fromUtf8(c.hero)) << c.seconds;
    }
}

TEST(CourseTexts, HtmlIsATagThatOpensWithALetter)
{
    struct Case {
        const char *text;
        bool html;
    };
    // What decides is the character right after the opening bracket: a space, a digit or a closing
    // bracket there leaves the text plain. No closing tag is needed, so a lone <b> counts.
    const Case cases[] = {
        {"<p>سلام</p>", true}, {"a < b و c > d", false},
        {"<b>", true},         {"x <br/> y", true},
        {"<1> نه", false},     {"<>", false},
        {"متن ساده", false},   {"<ul><li>۱</li></ul>", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CourseTexts::looksLikeHtml(QString::fromUtf8(c.text)), c.html) << c.text;
    }
    CourseTextQml qml;
    // Blank means empty after trimming; the plain text below loses its outer spaces the same way.
    EXPECT_TRUE(qml.description(QStringLiteral("   ")).value(QStringLiteral("empty")).toBool());
    const QVariantMap plain = qml.description(QStringLiteral("  a < b  "));
    EXPECT_FALSE(plain.value(QStringLiteral("html")).toBool());
    EXPECT_EQ(plain.value(QStringLiteral("text")).toString(), QStringLiteral("a < b"));
    const QVariantMap rich = qml.description(QStringLiteral("<p>درس</p>"));
    EXPECT_TRUE(rich.value(QStringLiteral("html")).toBool());
    // Rich text comes back wrapped with styles and a direction, so the checks look for fragments
    // instead of comparing the whole string.
    const QString html = rich.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<p>درس</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("dir=\"rtl\"")));
    // The per-tag margins travel with the text.
    EXPECT_TRUE(html.contains(QStringLiteral("p { margin-top: 0px; margin-right: 0px; margin-bottom: 7.7px")));
    EXPECT_TRUE(html.contains(QStringLiteral("li { margin-top: 0px; margin-right: 0px; margin-bottom: 3.5px")));
    EXPECT_EQ(qml.plainText(QStringLiteral("<p>یک <b>دو</b></p>")), QStringLiteral("یک دو"));
}

TEST(CourseTexts, LessonRowsSayWhyALessonIsLocked)
{
    // One lesson serves every row, so the loop has to assign each field the table varies, or a
    // value would leak into the next row. The duration stays at 125 s, which is the 2:05 ending
    // each subtitle.
    Lesson lesson;
    lesson.durationSeconds = 125;
    struct Case {
        bool unlocked, free, completed, owned;
        std::optional<QString> reason;
        qint64 position, percent;
        const char *subtitle;
        bool locked, instalment;
    };
    const QString instalment = QStringLiteral("قسط دوم پرداخت نشده است");
    // Locked is true exactly where a row is neither unlocked nor free. Without a usable reason,
    // ownership picks the default: an invitation to buy for those who don't own the course, a bare
    // "locked" for those who do.
    const Case cases[] = {
        {true, true, false, false, std::nullopt, 0, 0, "رایگان · 2:05", false, false},
        {false, false, false, false, std::nullopt, 0, 0, "برای دیدن این درس دوره را بخرید. · 2:05", true, false},
        {false, false, false, true, std::nullopt, 0, 0, "قفل · 2:05", true, false},
        {false, false, false, true, instalment, 0, 0, "قسط دوم پرداخت نشده است · 2:05", true, true},
        // A free lesson is not locked, whatever its reason says.
        {false, true, false, true, instalment, 0, 0, "رایگان · 2:05", false, false},
        {true, false, true, true, std::nullopt, 0, 100, "تکمیل‌شده · 2:05", false, false},
        {true, false, false, true, std::nullopt, 30, 24, "ادامه از 0:30 · 24٪ · 2:05", false, false},
        // A code in place of a sentence is never read aloud: known codes become their sentence, the
        // instalment one with its payments button; unknown ones and blanks the default.
        {false, false, false, false, QStringLiteral("not_purchased"), 0, 0, "برای دیدن این درس دوره را بخرید. · 2:05",
         true, false},
        {false, false, false, true, QStringLiteral("Installment-Unpaid"), 0, 0,
         "این جلسه پس از پرداخت قسط بعدی باز می‌شود. · 2:05", true, true},
        {false, false, false, true, QStringLiteral("LESSON_LOCKED_42"), 0, 0, "قفل · 2:05", true, false},
        {false, false, false, false, QStringLiteral("Locked by policy"), 0, 0,
         "برای دیدن این درس دوره را بخرید. · 2:05", true, false},
        {false, false, false, true, QStringLiteral("  "), 0, 0, "قفل · 2:05", true, false},
        // The server's own sentence stays as it is, digits and all.
        {false, false, false, false, QStringLiteral("این جلسه از 1 تیر باز می‌شود"), 0, 0,
         "این جلسه از 1 تیر باز می‌شود · 2:05", true, false},
    };
    for (const Case &c : cases) {
        lesson.isUnlocked = c.unlocked;
        lesson.isFree = c.free;
        lesson.isCompleted = c.completed;
        lesson.lockReason = c.reason;
        lesson.positionSeconds = c.position;
        lesson.progressPercent = c.percent;
        // Ownership is passed beside the lesson because it belongs to the course; the two lock
        // checks below decide from the lesson alone.
        EXPECT_EQ(CourseTexts::lessonSubtitle(lesson, c.owned), QString::fromUtf8(c.subtitle)) << c.subtitle;
        EXPECT_EQ(CourseTexts::isLocked(lesson), c.locked) << c.subtitle;
        EXPECT_EQ(CourseTexts::isInstalmentLocked(lesson), c.instalment) << c.subtitle;
    }
}

TEST(CourseTexts, PdfFileNamesNeverLeaveTheFolder)
{
    struct Case {
        const char *title;
        const char *name;
    };
    // A run of unsuitable characters becomes a single underscore, so "../../." shrinks to one.
    // Dots in the title are replaced too, before the extension is added: "x.pdf" ends as
    // "x_pdf.pdf". An empty title still yields a name.
    const Case cases[] = {
        {"جزوه فصل  اول / نسخه نهایی", "جزوه_فصل_اول_نسخه_نهایی.pdf"},
        {"notes-v2_final", "notes-v2_final.pdf"},
        {"!!!", "_.pdf"},
        {"", "_.pdf"},
        {"../../.ssh/authorized_keys", "_ssh_authorized_keys.pdf"},
        {"..\\..\\windows\\x", "_windows_x.pdf"},
        {"C:/temp/x.pdf", "C_temp_x_pdf.pdf"},
        {"a\tb\nc", "a_b_c.pdf"},
    };
    for (const Case &c : cases) {
        const QString name = CourseTexts::pdfFileName(QString::fromUtf8(c.title));
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.title;
        // Repeats the rule apart from the expected names, so a row added with a wrong expectation
        // cannot let a separator or leading dot through.
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
                     || name.startsWith(QLatin1Char('.')));
    }
    // Long titles stay within the file systems' name limit.
    EXPECT_LE(CourseTexts::pdfFileName(QString(400, QChar(0x0628))).toUtf8().size(), 255);
}

TEST(CallSlots, GroupByLocalDayAcrossTheTimeZone)
{
    fixTimeZone();
    // Deliberately out of order, with one unreadable entry. At +3:30, 20:30Z on the 20th is
    // midnight on the 21st, so it joins 05:00Z (08:30) there, while 10:00Z stays on the 20th.
    const QStringList slotTexts{QStringLiteral("2025-03-21T05:00:00Z"), QStringLiteral("not a time"),
                                QStringLiteral("2025-03-20T20:30:00Z"), QStringLiteral("2025-03-20T10:00:00Z"),
                                QStringLiteral("2025-03-22T09:15:00+03:30")};
    const auto days = CourseTexts::groupSlotsByDay(slotTexts);
    // The unreadable text is dropped and the days come out sorted, although the 21st came first.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].first, QStringLiteral("2025-03-20"));
    EXPECT_EQ(days[0].second, QStringList{QStringLiteral("2025-03-20T10:00:00Z")});
    EXPECT_EQ(days[1].first, QStringLiteral("2025-03-21"));
    // Input order within the day, the texts as received.
    EXPECT_EQ(days[1].second,
              (QStringList{QStringLiteral("2025-03-21T05:00:00Z"), QStringLiteral("2025-03-20T20:30:00Z")}));
    EXPECT_EQ(days[2].first, QStringLiteral("2025-03-22"));

    EXPECT_EQ(CourseTexts::timeOnly(QStringLiteral("2025-03-20T20:30:00Z")), QStringLiteral("00:00"));
    EXPECT_EQ(CourseTexts::timeOnly(QStringLiteral("2025-03-21T05:00:00Z")), QStringLiteral("08:30"));
    // Text that is no time is shown unchanged.
    EXPECT_EQ(CourseTexts::timeOnly(QStringLiteral("فردا")), QStringLiteral("فردا"));

    const QVariantList picker = CourseCallBookingViewModel::pickerDays(slotTexts);
    ASSERT_EQ(picker.size(), 3);
    const QVariantMap day = picker[1].toMap();
    EXPECT_EQ(day.value(QStringLiteral("count")).toInt(), 2);
    // 1404/01/01 is 2025-03-21.
    EXPECT_EQ(day.value(QStringLiteral("label")).toString(), QStringLiteral("1404/01/01 · 2"));
    const QVariantList slotList = day.value(QStringLiteral("slots")).toList();
    // The picker keeps input order as well, so 08:30 precedes 00:00.
    EXPECT_EQ(slotList[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("08:30"));
    EXPECT_EQ(slotList[1].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("00:00"));

    // Month 13 has the right shape but is no date, so it is dropped like any other unreadable
    // text.
    EXPECT_TRUE(CourseTexts::groupSlotsByDay({QStringLiteral("x"), QStringLiteral("2025-13-40T00:00:00Z")}).isEmpty());
}
