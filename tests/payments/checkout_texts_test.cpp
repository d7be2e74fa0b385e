/*
 * Checks the checkout's pure text and amount functions, and the rule that decides which addresses
 * from the server are handed to the system's browser. Most tests walk a table of cases and compare
 * each result with a literal, so a new rule usually means a new row. The amounts are whole tomans,
 * and the labels rest on the same rounding as the split into instalments. RecordingBrowser stands
 * in for the system, so no real browser is started.
 */
#include "checkout/CheckoutTexts.h"
#include "services/WebAddressOpener.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace lms;

// Each part is the amount divided and rounded down, and the last one takes what is left: 1,000,000
// in 3 gives 333,333 twice and then 333,334. Zero parts count as one, and an amount smaller than
// the number of parts falls wholly on the last.
TEST(CheckoutTexts, SplitAmountsAddUpAndPutTheRemainderLast)
{
    struct Case {
        qint64 amount;
        qint64 parts;
        QList<qint64> expected;
    };
    // In the largest row, dividing by 4 leaves 3 over, so the last part ends in 004 where the
    // others end in 001. Going through a double would lose those digits.
    const QList<Case> cases{
        {1'000'000, 3, {333'333, 333'333, 333'334}},
        {1'000'000, 1, {1'000'000}},
        {1'000'000, 0, {1'000'000}},
        {1'000'001, 2, {500'000, 500'001}},
        {2, 4, {0, 0, 0, 2}},
        {0, 3, {0, 0, 0}},
        // Large amounts stay exact in whole tomans.
        {9'000'000'000'000'000'007,
         4,
         {2'250'000'000'000'000'001, 2'250'000'000'000'000'001, 2'250'000'000'000'000'001, 2'250'000'000'000'000'004}},
    };
    for (const Case &c : cases) {
        const QList<qint64> parts = CheckoutTexts::splitAmounts(c.amount, c.parts);
        EXPECT_EQ(parts, c.expected) << c.amount << " in " << c.parts;
        // The start value sets the type of the sum; a plain 0 would add up in int and overflow.
        EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), qint64{0}), c.amount);
    }
}

TEST(CheckoutTexts, PlanLabelsAmountsAndTheFourInstalmentRule)
{
    EXPECT_EQ(CheckoutTexts::buyLabel(QStringLiteral("خرید دوره از طریق درگاه"), 1'000'000, 1),
              QStringLiteral("خرید دوره از طریق درگاه"));
    // The caller's label is used only for a single payment; with instalments the first amount
    // replaces it.
    EXPECT_EQ(CheckoutTexts::buyLabel(QStringLiteral("خرید دوره از طریق درگاه"), 1'000'000, 3),
              QStringLiteral("پرداخت قسط اول · 333,333 تومان"));

    const QStringList tiles{CheckoutTexts::planTileAmount(1'000'000, 1), CheckoutTexts::planTileAmount(1'000'000, 2),
                            CheckoutTexts::planTileAmount(1'000'000, 3)};
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        tiles,
        (QStringList{QStringLiteral("1,000,000 ت"), QStringLiteral("500,000 ت/قسط"), QStringLiteral("333,333 ت/قسط")}));
    EXPECT_EQ(CheckoutTexts::scheduleDueLabel(1), QStringLiteral("الان"));
    EXPECT_EQ(CheckoutTexts::scheduleDueLabel(2), QStringLiteral("ماه 2"));

    struct Plan {
        qint64 asked;
        bool allowFour;
        qint64 chosen;
    };
    // Four instalments where they are not allowed fall back to a single payment, not to three. Out
    // of range numbers are pulled in: 0 becomes 1, and 9 becomes 4 where four are allowed.
    for (const Plan &p : QList<Plan>{{4, false, 1}, {4, true, 4}, {3, false, 3}, {0, false, 1}, {9, true, 4}}) {
        EXPECT_EQ(CheckoutTexts::effectivePlan(p.asked, p.allowFour), p.chosen) << p.asked << " " << p.allowFour;
    }
}

// A reserved amount is shown as it stands, 700,000 in the second row, and is not divided again.
// Without one, the first part of the split is used: 1,000,001 in 2 gives 500,000.
TEST(CheckoutTexts, TransferAmountLine)
{
    struct Case {
        std::optional<qint64> reserved;
        qint64 payable;
        qint64 months;
        QString line;
    };
    const QList<Case> cases{
        {std::nullopt, 1'000'001, 2, QStringLiteral("مبلغ قابل واریز الان (قسط 1 از 2): 500,000 تومان")},
        {700'000, 1'000'001, 2, QStringLiteral("مبلغ قابل واریز الان (قسط 1 از 2): 700,000 تومان")},
        {std::nullopt, 1'500'000, 1, QStringLiteral("مبلغ قابل واریز: 1,500,000 تومان")},
        {std::nullopt, 900'000, 3, QStringLiteral("مبلغ قابل واریز الان (قسط 1 از 3): 300,000 تومان")},
    };
    for (const Case &c : cases) {
        const qint64 amount = CheckoutTexts::transferAmount(c.reserved, c.payable, c.months);
        EXPECT_EQ(CheckoutTexts::transferAmountLine(amount, c.months), c.line);
    }
    EXPECT_TRUE(CheckoutTexts::transferExplanation(1).startsWith(QStringLiteral("پس از واریز یکجای")));
    EXPECT_TRUE(CheckoutTexts::transferExplanation(3).startsWith(QStringLiteral("برای پرداخت اقساطی")));
}

namespace {

// The operating system's browser, as far as these tests need it: what it was handed.
class RecordingBrowser final : public WebAddressOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        // Recorded before the answer is given, so a refused opening still leaves its address in
        // the list.
        opened.append(url);
        return accepts;
    }
    QList<QUrl> opened;
    bool accepts = true;
};

} // namespace

TEST(WebAddresses, OnlySafeAddressesFromTheServerReachTheBrowser)
{
    struct Case {
        const char *address;
        bool developmentBuild;
        bool openable;
    };
    // An https address needs a host, and plain http passes only for the local machine in a
    // development build. In the row with an @, the part before it is merely a user name and the
    // real host comes after it.
    const QList<Case> cases{
        {"https://gateway.example/pay/A1", false, true},
        {"HTTPS://gateway.example/pay", false, true},
        {"http://gateway.example/pay", true, false},
        {"http://localhost:8443/pay/A1", true, true},
        {"http://127.0.0.1/pay", true, true},
        {"http://localhost/pay", false, false},
        {"file:///etc/passwd", true, false},
        {"javascript:alert(1)", true, false},
        {"ms-settings:privacy", false, false},
        {"https:///no-host", false, false},
        {"https://bank.example@evil.example/pay", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isOpenableWebAddress(QUrl(QString::fromLatin1(c.address)), c.developmentBuild), c.openable)
            << c.address;
    }

    RecordingBrowser browser;
    // The returned optional holds a refusal, so a value means failure and an empty one means the
    // page was opened.
    EXPECT_TRUE(openServerWebAddress(browser, QStringLiteral("file:///tmp/x.sh")).has_value());
    EXPECT_TRUE(openServerWebAddress(browser, QStringLiteral("/pay/relative")).has_value());
    EXPECT_TRUE(browser.opened.isEmpty()) << "a refused address never reaches the system";
    // Spaces around the address are dropped before it is judged.
    EXPECT_FALSE(openServerWebAddress(browser, QStringLiteral(" https://gateway.example/pay/A1 ")).has_value());
    ASSERT_EQ(browser.opened.size(), 1);
    browser.accepts = false;
    EXPECT_TRUE(openServerWebAddress(browser, QStringLiteral("https://gateway.example/pay/A2")).has_value())
        << "a browser that did not open is reported";
}
