/*
 * Checks the display formatters against fixed input and output pairs: Jalali dates, Toman amounts
 * and digit-only text. Each table runs through one loop, so a new edge case is one more row. The
 * date tests build their moments with local() or parse ISO text, and the ISO test first makes sure
 * that the process runs at the Tehran offset, because its expected clock times depend on it. No
 * test shares state with another.
 */
#include "formats/AsciiDigitFormatter.h"
#include "formats/JalaliFormat.h"
#include "formats/TomanFormat.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace lms;

namespace {

// A QDateTime built without a zone is in local time, so the clock time passed in is the one the
// formatter should print.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

TEST(JalaliFormat, ConvertsLocalMomentsWithPadding)
{
    struct Case {
        QDateTime moment;
        const char *dateTime;
        const char *day;
    };
    // The moments 2025-03-20 23:59 and 2025-03-21 00:05 lie six minutes apart but on both sides of
    // the Jalali new year, giving 1403/12/30 and 1404/01/01.
    const Case cases[] = {
        {local(2024, 7, 30, 14, 7), "1403/05/09 14:07", "1403/05/09"},
        {local(2025, 3, 21, 0, 5), "1404/01/01 00:05", "1404/01/01"},
        {local(2024, 3, 24, 9, 0), "1403/01/05 09:00", "1403/01/05"},
        {local(2025, 3, 20, 23, 59), "1403/12/30 23:59", "1403/12/30"}, // 1403 is a leap year
        {local(1979, 2, 11, 12, 30), "1357/11/22 12:30", "1357/11/22"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JalaliFormat::dateTime(c.moment), QString::fromLatin1(c.dateTime));
        EXPECT_EQ(JalaliFormat::day(c.moment), QString::fromLatin1(c.day));
    }
    const JalaliDate parts = JalaliFormat::fromDateTime(local(2024, 7, 30, 14, 7));
    EXPECT_EQ(parts.year, 1403);
    EXPECT_EQ(parts.month, 5);
    EXPECT_EQ(parts.day, 9);
}

// The suite runs with TZ=Asia/Tehran (UTC+03:30): moments from the server are shown in local time.
TEST(JalaliFormat, FromIsoReadsServerTextsInLocalTime)
{
    ASSERT_EQ(QDateTime(QDate(2024, 7, 30), QTime(0, 0)).offsetFromUtc(), 3 * 3600 + 1800) << "TZ not applied";
    struct Case {
        std::optional<QString> iso;
        bool dateOnly;
        const char *expected;
    };
    // With the offset of 3:30, 21:00Z on 29 July becomes 00:30 on 30 July, so even the date-only
    // form moves a day. Text without an offset is already local, and text that does not parse
    // comes back unchanged.
    const Case cases[] = {
        {std::nullopt, false, "—"},
        {QString(), true, "—"},
        {QStringLiteral("abc"), false, "abc"},
        {QStringLiteral("2024-07-29T21:00:00Z"), false, "1403/05/09 00:30"},
        {QStringLiteral("2024-07-29T21:00:00Z"), true, "1403/05/09"},
        {QStringLiteral("2024-07-30T14:07:00"), false, "1403/05/09 14:07"},
        {QStringLiteral("2024-07-30 14:07:59.123456"), false, "1403/05/09 14:07"},
        {QStringLiteral("2024-07-30T10:37:00.5+00:00"), false, "1403/05/09 14:07"},
        {QStringLiteral("2024-07-30"), true, "1403/05/09"},
        {QStringLiteral("2024-13-45T00:00:00Z"), false, "2024-13-45T00:00:00Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JalaliFormat::fromIso(c.iso, c.dateOnly), QString::fromUtf8(c.expected))
            << (c.iso ? c.iso->toStdString() : "none");
    }
}

TEST(TomanFormat, GroupsThousands)
{
    struct Case {
        qint64 toman;
        const char *grouped;
    };
    // The smallest qint64 has no positive counterpart, so a formatter that simply negated the
    // amount would overflow on the last row.
    const Case cases[] = {
        {0, "0"},
        {950, "950"},
        {999, "999"},
        {1000, "1,000"},
        {1500000, "1,500,000"},
        {-2500, "-2,500"},
        {123456789012, "123,456,789,012"},
        {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TomanFormat::grouped(c.toman), QString::fromLatin1(c.grouped));
    }
    EXPECT_EQ(TomanFormat::labeled(1500000), QStringLiteral("1,500,000 تومان"));
}

TEST(AsciiDigitFormatter, LeavesOnlyAsciiDigitsWithTheCaretAtTheEnd)
{
    const auto typed = AsciiDigitFormatter::apply(QStringLiteral("۰۹۱۲ abc"));
    EXPECT_EQ(typed.text, QStringLiteral("0912"));
    EXPECT_EQ(typed.caret, 4);
    // Mixes ASCII with Arabic-Indic digits, which have other code points than the Persian ones
    // above.
    const auto pasted = AsciiDigitFormatter::apply(QStringLiteral("09٣٤x12"));
    EXPECT_EQ(pasted.text, QStringLiteral("093412"));
    EXPECT_EQ(pasted.caret, 6);
}
