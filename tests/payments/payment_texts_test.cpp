// What a billing card and its instalment rows say, from records built here.
#include "payments/PaymentTexts.h"
#include "payments/PaymentsViewModel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace lms;

namespace {

// 2024-07-30 14:07 in Tehran (the suite runs at +03:30) is 1403/05/09 in the Jalali calendar.
const char *const kMoment = "2024-07-30T14:07:00+03:30";

// Builds the JSON of one instalment. A field named neither here nor in extra is absent, which is
// how the cases below get rows without a due date, a reference or permission to pay.
Json installment(qint64 id, qint64 sequence, const char *status, Json extra = Json::object())
{
    Json json{{"id", id}, {"sequence", sequence}, {"amount_toman", 1200000}, {"status", status}};
    // Runs after the defaults are set, so a key in extra wins over them: an amount_toman of
    // 1000000 replaces the 1200000.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        json[it.key()] = it.value();
    }
    return json;
}

// Makes the invisible joiner readable as a bar in the expectations. Every bar is replaced, so a
// text that should really contain one can't be written through this helper.
QString z(const char *utf8)
{
    // The test's expectations carry U+200C where Persian spelling puts it.
    return QString::fromUtf8(utf8).replace(QStringLiteral("|"), QString(QChar(0x200C)));
}

} // namespace

// The colour is chosen from the status alone, but the label is asked of the whole record, because
// the source, the reserve status and the instalment counts can change its words.
TEST(PaymentTexts, StatusPillAndSourceWord)
{
    struct Case {
        Json json;
        const char *status;
        const char *color;
        const char *source;
    };
    // The partial row has no instalment array, so its paid count of 1 can only come from
    // paid_installments. It also names no source and reads as the gateway, the same fallback an
    // unknown source gets; an unknown status falls back to the pending words and amber. A paid
    // sheba_reserve keeps the green of a paid gateway purchase but has its own words.
    const Case cases[] = {
        {Json{{"status", "paid"}, {"source", "gateway"}}, "پرداخت|شده", "#22C55E", "درگاه"},
        {Json{{"status", "partial"}, {"plan_months", 3}, {"paid_installments", 1}, {"total_installments", 3}},
         "اقساطی · 1 از 3 پرداخت|شده", "#F59E0B", "درگاه"},
        {Json{{"status", "failed"}, {"source", "gift"}}, "ناموفق", "#EF4444", "هدیه"},
        {Json{{"status", "pending"}, {"source", "sheba_reserve"}, {"reserve_status", "awaiting_review"}},
         "منتظر تأیید شبا", "#F59E0B", "شبا"},
        {Json{{"status", "paid"}, {"source", "sheba_reserve"}}, "شبا تأیید شد", "#22C55E", "شبا"},
        {Json{{"status", "revoked"}, {"source", "manual"}}, "باطل|شده", "#F59E0B", "دستی"},
        {Json{{"status", "pending"}, {"source", "coupon"}}, "در انتظار", "#F59E0B", "کد تخفیف"},
        {Json{{"status", "something-new"}, {"source", "something-new"}}, "در انتظار", "#F59E0B", "درگاه"},
    };
    for (const Case &c : cases) {
        const PurchaseRecord p = PurchaseRecord::fromJson(c.json);
        // Puts the row's JSON into a failure message, since an assertion inside a loop doesn't
        // tell which row broke.
        SCOPED_TRACE(c.json.dump());
        EXPECT_EQ(p.statusLabel(), z(c.status));
        EXPECT_EQ(PaymentTexts::statusColor(p.status), QString::fromLatin1(c.color));
        EXPECT_EQ(PaymentTexts::sourceLabel(p.source), QString::fromUtf8(c.source));
    }
}

TEST(PaymentTexts, InfoPaidAndDetailLines)
{
    // The record that uses these rows carries no count fields, so the numbers must come from the
    // rows: 1 of 3 paid, 1,000,000 paid, and 3,000,000 - 1,000,000 = 2,000,000 remaining.
    const Json three = Json::array({installment(1, 1, "paid", {{"amount_toman", 1000000}}),
                                    installment(2, 2, "pending", {{"amount_toman", 1000000}}),
                                    installment(3, 3, "pending", {{"amount_toman", 1000000}})});
    struct Case {
        Json json;
        const char *info;
        // Empty when the card has no paid and remaining line.
        const char *paid;
        // Compared as a whole list, so a missing, extra or reordered line fails; {} means no
        // detail block.
        QStringList details;
    };
    // The third case sets plan_months against the rows: the plan says 1 month, yet the text counts
    // four rows, with 1 toman paid and 4 - 1 = 3 remaining. Digits are grouped in threes, so 950
    // stays as it is and 1200000 becomes 1,200,000.
    const Case cases[] = {
        {Json{{"amount_toman", 3000000},
              {"plan_months", 3},
              {"status", "partial"},
              {"source", "coupon"},
              {"coupon_code", "OFF50K"},
              {"installments", three}},
         "مبلغ کل: 3,000,000 تومان · 3 قسط ماهانه · کد تخفیف · کد: OFF50K",
         "پرداخت|شده: 1,000,000 تومان · باقی|مانده: 2,000,000 تومان · 1 از 3 قسط",
         {}},
        // A blank code is no code; a purchase date alone brings no detail block.
        {Json{{"amount_toman", 950}, {"coupon_code", ""}, {"created_at", kMoment}},
         "مبلغ کل: 950 تومان · پرداخت یکجا · درگاه",
         "",
         {}},
        // Four instalments on a one-month plan still read as a plan, with its paid line.
        {Json{{"amount_toman", 4},
              {"plan_months", 1},
              {"installments",
               Json::array({installment(1, 1, "paid", {{"amount_toman", 1}}),
                            installment(2, 2, "pending", {{"amount_toman", 1}}),
                            installment(3, 3, "pending", {{"amount_toman", 1}}),
                            installment(4, 4, "pending", {{"amount_toman", 1}})})}},
         "مبلغ کل: 4 تومان · 4 قسط ماهانه · درگاه",
         "پرداخت|شده: 1 تومان · باقی|مانده: 3 تومان · 1 از 4 قسط",
         {}},
        {Json{{"amount_toman", 1200000},
              {"status", "paid"},
              {"created_at", kMoment},
              {"paid_at", kMoment},
              {"ref_id", "REF7919"},
              {"authority", "A00af"}},
         "مبلغ کل: 1,200,000 تومان · پرداخت یکجا · درگاه",
         "",
         {QStringLiteral("تاریخ خرید: 1403/05/09 14:07"), QStringLiteral("آخرین پرداخت: 1403/05/09 14:07"),
          z("کد پیگیری زرین|پال: REF7919"), QStringLiteral("Authority: A00af")}},
        // A reference alone is enough for the block; absent values leave their lines out.
        {Json{{"amount_toman", 10}, {"ref_id", "R1"}, {"created_at", kMoment}},
         "مبلغ کل: 10 تومان · پرداخت یکجا · درگاه",
         "",
         {QStringLiteral("تاریخ خرید: 1403/05/09 14:07"), z("کد پیگیری زرین|پال: R1")}},
    };
    for (const Case &c : cases) {
        const PurchaseRecord p = PurchaseRecord::fromJson(c.json);
        SCOPED_TRACE(c.json.dump());
        EXPECT_EQ(PaymentTexts::infoLine(p), QString::fromUtf8(c.info));
        EXPECT_EQ(PaymentTexts::showsPaidLine(p), *c.paid != '\0');
        // Compared only where the card shows the line; what paidLine returns for a purchase paid
        // at once is left open here.
        if (*c.paid != '\0') {
            EXPECT_EQ(PaymentTexts::paidLine(p), z(c.paid));
        }
        EXPECT_EQ(PaymentTexts::detailLines(p), c.details);
    }
}

// The note needs two facts together: a plan, and no instalment rows. A single row silences it even
// on a plan of two months, and a record without a plan never had a reason for it.
TEST(PaymentTexts, PlanRecordedAsOnePaymentGetsItsNote)
{
    const PurchaseRecord without = PurchaseRecord::fromJson(Json{{"plan_months", 2}});
    EXPECT_EQ(PaymentTexts::noInstallmentsNote(without),
              z("زمان خرید، سیستم اقساط فعال نبود؛ این خرید به|صورت یکجا ثبت شده است."));
    const PurchaseRecord with = PurchaseRecord::fromJson(
        Json{{"plan_months", 2}, {"installments", Json::array({installment(1, 1, "paid")})}});
    EXPECT_TRUE(PaymentTexts::noInstallmentsNote(with).isEmpty());
    EXPECT_TRUE(PaymentTexts::noInstallmentsNote(PurchaseRecord::fromJson(Json::object())).isEmpty());
}

// An empty string in the table means the line is left out, so the function must return empty text
// and not a bare label.
TEST(PaymentTexts, InstalmentStateWordDueAndPaidLines)
{
    struct Case {
        Json json;
        const char *word;
        const char *color;
        const char *due;
        const char *paid;
        const char *authority;
    };
    // Being late replaces the pending word but not the failed one: a late pending row reads as
    // past due, while a late failed row keeps its word and only turns red. The due line gives the
    // date alone; the paid line adds the time, and the reference when there is one, as the first
    // and last rows show.
    const Case cases[] = {
        {installment(1, 1, "paid",
                     {{"due_at", kMoment}, {"paid_at", kMoment}, {"ref_id", "REF1"}, {"authority", "A1"}}),
         "پرداخت|شده", "#22C55E", "سررسید: 1403/05/09", "پرداخت: 1403/05/09 14:07 · پیگیری: REF1", "Authority: A1"},
        // Payable now and not late: the due line says so.
        {installment(2, 2, "pending", {{"due_at", kMoment}, {"can_pay", true}}), "در انتظار", "#6B7280",
         "سررسید: 1403/05/09 · قابل پرداخت از حالا", "", ""},
        // Late: red, and no "from now".
        {installment(3, 3, "pending", {{"due_at", kMoment}, {"can_pay", true}, {"is_overdue", true}}), "سررسید گذشته",
         "#EF4444", "سررسید: 1403/05/09", "", ""},
        {installment(4, 2, "pending", {{"due_at", kMoment}}), "در انتظار", "#6B7280", "سررسید: 1403/05/09", "", ""},
        // A failed instalment is grey unless late; a gateway reference shows only once paid.
        {installment(5, 2, "failed", {{"authority", "A5"}}), "ناموفق", "#6B7280", "", "", ""},
        {installment(6, 2, "failed", {{"is_overdue", true}}), "ناموفق", "#EF4444", "", "", ""},
        {installment(7, 3, "awaiting_review", {{"due_at", kMoment}}), "منتظر تأیید شبا", "#F59E0B",
         "سررسید: 1403/05/09", "", ""},
        {installment(8, 1, "paid", {{"paid_at", kMoment}}), "پرداخت|شده", "#22C55E", "", "پرداخت: 1403/05/09 14:07",
         ""},
    };
    for (const Case &c : cases) {
        const PurchaseInstallment i = PurchaseInstallment::fromJson(c.json);
        SCOPED_TRACE(c.json.dump());
        EXPECT_EQ(PaymentTexts::installmentStateWord(i), z(c.word));
        EXPECT_EQ(PaymentTexts::installmentStateColor(i), QString::fromLatin1(c.color));
        EXPECT_EQ(PaymentTexts::dueLine(i), QString::fromUtf8(c.due));
        EXPECT_EQ(PaymentTexts::installmentPaidLine(i), QString::fromUtf8(c.paid));
        EXPECT_EQ(PaymentTexts::installmentAuthorityLine(i), QString::fromUtf8(c.authority));
    }
    // The line depends on extended_at being present; the date itself doesn't appear in the text.
    EXPECT_EQ(PaymentTexts::extendedLine(
                  PurchaseInstallment::fromJson(installment(9, 2, "pending", {{"extended_at", kMoment}}))),
              QStringLiteral("مهلت 5 روزه استفاده شده"));
    EXPECT_TRUE(PaymentTexts::extendedLine(PurchaseInstallment::fromJson(installment(9, 2, "pending"))).isEmpty());
}

// An instalment counts as under review in two ways: its own status is awaiting_review, or the
// purchase's reserve is under review and this instalment is payable now. The reserve alone doesn't
// mark an instalment that can't be paid yet.
TEST(PaymentTexts, TransferUnderReviewNote)
{
    const PurchaseInstallment payable
        = PurchaseInstallment::fromJson(installment(1, 1, "pending", {{"can_pay", true}}));
    const PurchaseInstallment later = PurchaseInstallment::fromJson(installment(2, 2, "pending"));
    const PurchaseInstallment reported = PurchaseInstallment::fromJson(installment(3, 3, "awaiting_review"));
    const PurchaseRecord reserved = PurchaseRecord::fromJson(
        Json{{"source", "sheba_reserve"}, {"reserve_status", "awaiting_review"}, {"plan_months", 3}});
    const PurchaseRecord gateway = PurchaseRecord::fromJson(Json{{"plan_months", 3}});
    EXPECT_TRUE(PaymentTexts::awaitingReview(reserved, payable));
    EXPECT_FALSE(PaymentTexts::awaitingReview(reserved, later));
    EXPECT_FALSE(PaymentTexts::awaitingReview(gateway, payable));
    EXPECT_TRUE(PaymentTexts::awaitingReview(gateway, reported));
}

// Visible labels carry the action and the amount, since the card around them gives the rest. An
// accessible name is heard alone, so it adds the instalment number and the course.
TEST(PaymentTexts, ButtonsNameTheirInstalmentAndCourseInOneDigitSet)
{
    // Ids 11 and 12 differ from sequences 2 and 3, so a text that printed the id or the list
    // position would fail.
    const PurchaseRecord purchase = PurchaseRecord::fromJson(
        Json{{"course_title", "طراحی رابط کاربری"},
             {"plan_months", 3},
             {"installments",
              Json::array({installment(11, 2, "pending", {{"can_pay", true}, {"can_extend", true}}),
                           installment(12, 3, "pending", {{"can_extend", true}})})}});
    const PurchaseInstallment &second = purchase.installments[0];
    const PurchaseInstallment &third = purchase.installments[1];
    EXPECT_EQ(PaymentTexts::gatewayButtonLabel(second), QStringLiteral("پرداخت قسط با درگاه · 1,200,000 تومان"));
    EXPECT_EQ(PaymentTexts::shebaButtonLabel(second), QStringLiteral("پرداخت قسط با شبا · 1,200,000 تومان"));
    EXPECT_EQ(PaymentTexts::installmentTitle(second), QStringLiteral("قسط 2 · 1,200,000 تومان"));
    EXPECT_EQ(PaymentTexts::gatewayAccessibleName(purchase, second),
              QStringLiteral("پرداخت قسط 2 دوره طراحی رابط کاربری با درگاه، 1,200,000 تومان"));

    // Three actions on two instalments give six names. The third instalment has no can_pay, but
    // its names are asked for all the same and must still differ.
    const QStringList names{
        PaymentTexts::gatewayAccessibleName(purchase, second), PaymentTexts::shebaAccessibleName(purchase, second),
        PaymentTexts::extendAccessibleName(purchase, second),  PaymentTexts::gatewayAccessibleName(purchase, third),
        PaymentTexts::shebaAccessibleName(purchase, third),    PaymentTexts::extendAccessibleName(purchase, third)};
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "every control's name is its own";

    // The window writes numbers in ASCII digits: no text may mix them with Persian digits.
    static const QRegularExpression persianDigits(QStringLiteral("[۰-۹٠-٩]"));
    QStringList texts = names;
    texts << PaymentTexts::extendButtonLabel()
          << PaymentTexts::extendedLine(
                 PurchaseInstallment::fromJson(installment(1, 1, "pending", {{"extended_at", kMoment}})))
          << PaymentTexts::shebaDetailsTooShort() << PaymentTexts::paidLine(purchase)
          << PaymentTexts::infoLine(purchase);
    for (const QString &text : texts) {
        // The pattern holds both the Persian and the Arabic-Indic digits, which look alike but are
        // separate code points.
        EXPECT_FALSE(text.contains(persianDigits)) << text.toStdString();
    }
    // The 3 must agree with the limit the page applies after trimming; the page's own test gets
    // this message for "ab" between spaces.
    EXPECT_EQ(PaymentTexts::shebaDetailsTooShort(),
              QStringLiteral("اطلاعات واریز باید حداقل 3 کاراکتر باشد (شماره پیگیری، زمان یا توضیح کوتاه)."));
}

TEST(PaymentTexts, RowsOfACardFollowTheRecord)
{
    PurchaseListModel model;
    const PurchaseRecord purchase = PurchaseRecord::fromJson(
        Json{{"id", 5},
             {"course_title", "پایتون"},
             {"plan_months", 2},
             {"status", "partial"},
             {"installments",
              Json::array({installment(21, 1, "paid"), installment(22, 2, "pending", {{"can_pay", true}})})}});
    model.show({purchase});
    ASSERT_EQ(model.rowCount(), 1);
    InstallmentListModel *rows = model.installmentsAt(0);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_TRUE(rows->data(rows->index(1), InstallmentListModel::CanPayRole).toBool());

    // The same instalments refreshed: the rows change in place and keep their model (and the
    // delegate with the keyboard focus); the running mark disables only that row.
    PurchaseRecord paid = purchase;
    // Only fields change; purchase id 5 and instalment ids 21 and 22 stay, so this is the same
    // card refreshed.
    paid.installments[1].status = QStringLiteral("paid");
    paid.installments[1].canPay = false;
    // A view reads the row while its change is announced.
    QList<bool> announced;
    // Reading the role inside the signal catches a model that emits dataChanged before it stores
    // the new value. Each signal adds one entry, taken from its first row, so the list also counts
    // the announcements.
    QObject::connect(rows, &QAbstractItemModel::dataChanged, rows, [&](const QModelIndex &first) {
        announced << rows->data(first, InstallmentListModel::BusyRole).toBool();
    });
    model.setRunning({22});
    EXPECT_EQ(announced, QList<bool>{true});
    EXPECT_FALSE(rows->data(rows->index(0), InstallmentListModel::BusyRole).toBool());
    model.setRunning({});
    // Two entries mean one signal for marking and one for clearing; an announcement for row 0
    // would have added another. The parentheses keep the macro from splitting its argument at the
    // comma in the braces.
    EXPECT_EQ(announced, (QList<bool>{true, false}));
    // Marked again before the refresh, so the last check proves that show() keeps the mark
    // although the record it receives says nothing about it.
    model.setRunning({22});
    model.show({paid});
    EXPECT_EQ(model.installmentsAt(0), rows);
    EXPECT_FALSE(rows->data(rows->index(1), InstallmentListModel::CanPayRole).toBool());
    EXPECT_EQ(rows->data(rows->index(1), InstallmentListModel::StateWordRole).toString(), z("پرداخت|شده"));
    EXPECT_TRUE(rows->data(rows->index(1), InstallmentListModel::BusyRole).toBool());
}
