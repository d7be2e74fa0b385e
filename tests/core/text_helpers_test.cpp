/*
 * Fixes how loose input becomes digits, numbers, flags and plain text. The two integer readers
 * differ on purpose and must not be swapped: jsonInt gathers digits out of a string and otherwise
 * takes the fallback, while jsonStrictInt wants the whole string to be a signed integer and gives
 * 0 if it is not. The last tests cover the text filter, first what it removes, then how it cuts to
 * a length.
 */
#include "text/AsciiDigits.h"
#include "text/JsonValues.h"
#include "text/PlainTextGuard.h"

#include <gtest/gtest.h>

#include <QString>

using namespace lms;

namespace {

// The tables hold JSON source, so a row with inner quotes is a JSON string and one without them a
// number, a literal or an object.
Json parse(const char *text)
{
    return Json::parse(text);
}

} // namespace

TEST(AsciiDigits, ConvertsPersianAndArabicIndicDigitsOnly)
{
    const QString mixed = QStringLiteral("۰۹۱۲-٣٤٥ x😀");
    EXPECT_EQ(AsciiDigits::convert(mixed), QStringLiteral("0912-345 x😀"));
    EXPECT_EQ(AsciiDigits::digitsOnly(mixed), QStringLiteral("0912345"));
    EXPECT_EQ(AsciiDigits::parseInt(QStringLiteral("۱۲")), 12);
    EXPECT_EQ(AsciiDigits::parseInt(QStringLiteral("no digits")), std::nullopt);
    // A number beyond 64 bits gives no value and is not clamped, while the largest one that fits,
    // in the next line, still parses.
    EXPECT_EQ(AsciiDigits::parseInt(QStringLiteral("99999999999999999999")), std::nullopt);
    EXPECT_EQ(AsciiDigits::parseInt(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
}

TEST(JsonValues, JsonIntReadsWhatTheServerSends)
{
    struct Case {
        const char *json;
        qint64 fallback;
        qint64 expected;
    };
    // Fractions are cut towards zero, so -7.9 gives -7. Numbers too large for qint64 stop at its
    // maximum, unlike in parseInt. Null, true and an empty string take the fallback.
    const Case cases[] = {
        {"42", 0, 42},
        {"7.9", 0, 7},
        {"-7.9", 0, -7},
        {"\"۱۲\"", 0, 12},
        {"\"12 items\"", 0, 12},
        {"\"-5\"", 0, 5}, // the sign is dropped with every other non-digit
        {"\"3.5\"", 0, 35}, // and so is the decimal point
        {"null", -1, -1},
        {"\"\"", 9, 9},
        {"true", 3, 3},
        {"{\"a\":12}", 0, 12},
        {"18446744073709551615", 0, std::numeric_limits<qint64>::max()},
        {"1e30", 0, std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jsonInt(parse(c.json), c.fallback), c.expected) << c.json;
    }
}

TEST(JsonValues, JsonBoolAcceptsOnlyTheListedForms)
{
    struct Case {
        const char *json;
        bool fallback;
        bool expected;
    };
    // Each accepted form is paired with the opposite fallback, so a right answer cannot come from
    // the fallback by chance. The number 2 is refused and appears with both fallbacks; "True"
    // shows that case counts.
    const Case cases[] = {
        {"true", false, true},      {"false", true, false},     {"1", false, true},     {"1.0", false, true},
        {"0", true, false},         {"0.0", true, false},       {"\"1\"", false, true}, {"\"true\"", false, true},
        {"\"0\"", true, false},     {"\"false\"", true, false}, {"2", true, true},      {"2", false, false},
        {"\"True\"", false, false}, {"\"yes\"", true, true},    {"null", true, true},   {"[]", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jsonBool(parse(c.json), c.fallback), c.expected) << c.json << " fallback " << c.fallback;
    }
}

TEST(JsonValues, StrictIntKeepsSignAndRefusesEverythingElse)
{
    struct Case {
        const char *json;
        qint64 expected;
    };
    // A JSON number may have a fraction, which is cut off, but the string "3.5" is refused, where
    // jsonInt would read 35. Blanks around the text and a plus sign are allowed; Persian digits
    // are not. A refusal gives 0, so callers cannot tell it from a real zero.
    const Case cases[] = {
        {"5", 5},        {"-5.9", -5},   {"\"-12\"", -12}, {"\" +7 \"", 7}, {"\"۱۲\"", 0},  {"\"12a\"", 0},
        {"\"0x1f\"", 0}, {"\"3.5\"", 0}, {"null", 0},      {"\"\"", 0},     {"\"- 3\"", 0}, {"true", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jsonStrictInt(parse(c.json)), c.expected) << c.json;
    }
}

TEST(PlainTextGuard, RemovesAddressesTagsAndCodeFragments)
{
    struct Case {
        QString input;
        QString expected;
    };
    // Removed pieces do not leave double blanks behind. Keywords go only as whole words: SELECT is
    // dropped while "selection" stays. Six line breaks shrink to two, but a single CRLF and one
    // blank line are kept.
    const Case cases[] = {
        {QStringLiteral("see https://evil.example/x?y=1 now"), QStringLiteral("see now")},
        {QStringLiteral("visit www.site.test/page please"), QStringLiteral("visit please")},
        {QStringLiteral("mail me at shop.ir/buy today"), QStringLiteral("mail me at today")},
        {QStringLiteral("a <b>bold</b> word"), QStringLiteral("a bold word")},
        {QStringLiteral("SELECT this; selection stays"), QStringLiteral("this selection stays")},
        {QStringLiteral("drop--table /*x*/ `y` $z \\w {q}"), QStringLiteral("table x y z w q")},
        {QStringLiteral("سلام\u0007 دنیا\tاست"), QStringLiteral("سلام دنیا است")},
        {QStringLiteral("  first\n\n\n\n\n\nsecond  "), QStringLiteral("first\n\nsecond")},
        {QStringLiteral("keep\r\nlines\n\nhere"), QStringLiteral("keep\r\nlines\n\nhere")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlainTextGuard::sanitize(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(PlainTextGuard, CutsToMaxLengthWithoutSplittingACharacter)
{
    // Without a second argument the limit is 5000 code units.
    EXPECT_EQ(PlainTextGuard::sanitize(QString(6000, QLatin1Char('a'))).size(), 5000);
    EXPECT_EQ(PlainTextGuard::sanitize(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
    // The fourth and fifth code units are one emoji: cutting at four keeps three.
    EXPECT_EQ(PlainTextGuard::sanitize(QStringLiteral("abc😀d"), 4), QStringLiteral("abc"));
}
