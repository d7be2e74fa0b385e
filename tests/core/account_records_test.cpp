/*
 * Feeds hand-written JSON to the fromJson functions of the account, purchase and support records
 * and checks the fields and labels that come out. The tests share no state, and no server or vault
 * takes part. The cases keep apart the outcomes callers depend on: a missing or null value may
 * take a default, a loosely typed one may be converted, and one that cannot be accepted raises
 * JsonTypeError. Which outcome applies differs from field to field, so the odd-looking inputs are
 * deliberate.
 */
#include "errors/Errors.h"
#include "records/AccountRecords.h"
#include "records/PurchaseRecords.h"
#include "records/SupportRecords.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

// Holds just the two keys the computed totals are made from; the other instalment fields fall to
// their defaults.
Json installment(const char *status, qint64 amount)
{
    return Json{{"status", status}, {"amount_toman", amount}};
}

} // namespace

TEST(AccountRecords, UserAccountNeedsAnIntegerIdAndARole)
{
    const UserAccount user = UserAccount::fromJson(Json{{"id", 12}, {"role", "student"}, {"name", "سارا"}});
    EXPECT_EQ(user.id, 12);
    EXPECT_EQ(user.name, QStringLiteral("سارا"));
    EXPECT_EQ(user.phone, QString());
    EXPECT_FALSE(user.avatarUrl.has_value());

    // Each row breaks one rule: an id in a string, a fractional id, no role, no id, a password_set
    // that is not a boolean, an email that is not a string. The valid account above shows that a
    // missing phone is no error and reads as an empty string.
    const Json rejected[] = {
        Json{{"id", "12"}, {"role", "student"}},
        Json{{"id", 12.5}, {"role", "student"}},
        Json{{"id", 12}},
        Json{{"role", "student"}},
        Json{{"id", 1}, {"role", "s"}, {"password_set", "yes"}},
        Json{{"id", 1}, {"role", "s"}, {"email", 5}},
    };
    for (const Json &json : rejected) {
        EXPECT_THROW(UserAccount::fromJson(json), JsonTypeError) << json.dump();
    }
}

TEST(AccountRecords, LoginResultBuildsTheUserOnlyWhenPresent)
{
    const LoginResult withUser = LoginResult::fromJson(Json{
        {"token", "t"}, {"refresh_token", "r"}, {"gate_secret", "g"}, {"user", Json{{"id", 3}, {"role", "student"}}}});
    ASSERT_TRUE(withUser.user.has_value());
    EXPECT_EQ(withUser.user->id, 3);
    EXPECT_EQ(withUser.gateSecret, QStringLiteral("g"));

    // A null user is an accepted answer, not a decoding failure: the login has no account yet and
    // the token reads as empty. Callers must look at user before using it.
    const LoginResult needsName = LoginResult::fromJson(Json{{"user", nullptr}, {"password_required", nullptr}});
    EXPECT_FALSE(needsName.user.has_value());
    EXPECT_EQ(needsName.token, QString());
    // Once a user object is present it is decoded strictly, so a bad field inside it fails the
    // whole login result.
    EXPECT_THROW(LoginResult::fromJson(Json{{"user", Json{{"id", 3}, {"role", "s"}, {"password_set", 1}}}}),
                 JsonTypeError);
    EXPECT_THROW(LoginResult::fromJson(Json{{"password_setup_required", "no"}}), JsonTypeError);
}

TEST(AccountRecords, ContactChannelsNeedANonEmptyValue)
{
    // An empty string counts as no channel, just as null does. In the next check the phone alone
    // is enough, although the url is empty.
    EXPECT_FALSE(ContactInfo::fromJson(Json{{"whatsapp_url", ""}, {"telegram_id", nullptr}}).hasWhatsapp());
    EXPECT_TRUE(ContactInfo::fromJson(Json{{"whatsapp_url", ""}, {"whatsapp_phone", "0912"}}).hasWhatsapp());
    EXPECT_TRUE(ContactInfo::fromJson(Json{{"telegram_id", "school"}}).hasTelegram());
    EXPECT_FALSE(ContactInfo::fromJson(Json::object()).hasTelegram());
}

TEST(PurchaseRecords, ComputedTotalsFromInstalments)
{
    // The bare 7 is not an object and is skipped, not rejected. The other three give 100 + 100 =
    // 200 paid, 100 remaining, and 2 of 3 instalments paid.
    const PurchaseRecord p = PurchaseRecord::fromJson(
        Json{{"installments",
              Json::array({installment("paid", 100), installment("paid", 100), installment("pending", 100), 7})}});
    EXPECT_EQ(p.paidAmountToman, 200);
    EXPECT_EQ(p.remainingAmountToman, 100);
    EXPECT_EQ(p.paidInstallments, 2);
    EXPECT_EQ(p.totalInstallments, 3);

    // A value that is not a list counts as no instalments, and the totals fall back to a single
    // payment instead of zero.
    const PurchaseRecord none = PurchaseRecord::fromJson(Json{{"installments", "n/a"}});
    EXPECT_EQ(none.totalInstallments, 1);
    EXPECT_EQ(none.planMonths, 1);
    EXPECT_EQ(none.status, QStringLiteral("pending"));
    EXPECT_EQ(none.source, QStringLiteral("gateway"));

    // An amount sent by the server wins over the sum: 5 is kept although the list adds up to 100.
    // A null count is treated as absent and taken from the list, giving 1.
    const PurchaseRecord given
        = PurchaseRecord::fromJson(Json{{"paid_amount_toman", 5},
                                        {"total_installments", nullptr},
                                        {"installments", Json::array({installment("paid", 100)})}});
    EXPECT_EQ(given.paidAmountToman, 5);
    EXPECT_EQ(given.totalInstallments, 1);
}

TEST(PurchaseRecords, PlanAndStatusLabels)
{
    const Json four = Json::array(
        {installment("paid", 1), installment("pending", 1), installment("pending", 1), installment("pending", 1)});
    struct Case {
        Json json;
        const char *plan;
        const char *status;
    };
    // The order of precedence shows in the rows. Four listed instalments outweigh plan_months 1,
    // so the plan reads as 4 months and the status as 1 of 4 paid. A total_installments of 2
    // changes the status text but not the plan label. For a sheba_reserve purchase, a known
    // reserve_status decides the text even when status is failed, while an unknown one falls
    // through to plain pending.
    const Case cases[] = {
        {Json{{"plan_months", 1}, {"installments", four}, {"status", "partial"}}, "4 قسط ماهانه",
         "اقساطی · 1 از 4 پرداخت‌شده"},
        {Json{{"status", "partial"}}, "پرداخت یکجا", "اقساطی"},
        {Json{{"status", "paid"}, {"plan_months", 3}}, "3 قسط ماهانه", "تسویه کامل اقساط"},
        {Json{{"status", "paid"}, {"source", "sheba_reserve"}}, "پرداخت یکجا", "شبا تأیید شد"},
        {Json{{"status", "paid"}}, "پرداخت یکجا", "پرداخت‌شده"},
        {Json{{"status", "pending"}, {"source", "sheba_reserve"}, {"reserve_status", "awaiting_transfer"}},
         "پرداخت یکجا", "منتظر واریز شبا"},
        {Json{{"status", "failed"}, {"source", "sheba_reserve"}, {"reserve_status", "awaiting_review"}}, "پرداخت یکجا",
         "منتظر تأیید شبا"},
        {Json{{"status", "pending"}, {"source", "sheba_reserve"}, {"reserve_status", "accepted"}}, "پرداخت یکجا",
         "شبا تأیید شد"},
        {Json{{"status", "pending"}, {"source", "sheba_reserve"}, {"reserve_status", "denied"}}, "پرداخت یکجا",
         "شبا رد شد"},
        {Json{{"status", "failed"}}, "پرداخت یکجا", "ناموفق"},
        {Json{{"status", "revoked"}}, "پرداخت یکجا", "باطل‌شده"},
        {Json{{"status", "pending"}, {"total_installments", 2}}, "پرداخت یکجا", "در انتظار پرداخت قسط"},
        {Json{{"status", "pending"}, {"plan_months", 2}, {"source", "sheba_reserve"}, {"reserve_status", "other"}},
         "2 قسط ماهانه", "در انتظار"},
        {Json{{"status", "pending"}}, "پرداخت یکجا", "در انتظار"},
    };
    for (const auto &c : cases) {
        const PurchaseRecord p = PurchaseRecord::fromJson(c.json);
        EXPECT_EQ(p.planLabel(), QString::fromUtf8(c.plan)) << c.json.dump();
        EXPECT_EQ(p.statusLabel(), QString::fromUtf8(c.status)) << c.json.dump();
    }
}

TEST(PurchaseRecords, SmallAnswersFollowTheirDefaults)
{
    EXPECT_EQ(ShebaReserveResult::fromJson(Json::object()).reserveStatus, QStringLiteral("awaiting_transfer"));
    EXPECT_TRUE(PurchaseStart::fromJson(Json{{"skipped_payment", "1"}}).skippedPayment);
    // Persian digits are read as a number, so this amount becomes 900.
    EXPECT_EQ(CouponQuote::fromJson(Json{{"payable_toman", "۹۰۰"}}).payableToman, 900);
    EXPECT_THROW(CouponQuote::fromJson(Json{{"code", 5}}), JsonTypeError);
    // Unlike a list entry that is not an object, an entry that is one must decode: a numeric
    // due_at fails the whole purchase.
    EXPECT_THROW(PurchaseRecord::fromJson(Json{{"installments", Json::array({Json{{"due_at", 3}}})}}), JsonTypeError);
    const PurchaseInstallment i = PurchaseInstallment::fromJson(Json{{"can_pay", true}});
    EXPECT_EQ(i.status, QStringLiteral("pending"));
    EXPECT_TRUE(i.canPay);
}

TEST(SupportRecords, TicketsAndMessages)
{
    // Conversion depends on the field: the id "41" and the duration "4200" become numbers and the
    // numeric created_at becomes text, but the flags is_unread 1 and has_voice "true" do not count
    // as true. The first message has a voice through its kind alone.
    const SupportTicket t = SupportTicket::fromJson(
        Json{{"id", "41"},
             {"is_unread", 1},
             {"messages",
              Json::array({Json{{"kind", "voice"}, {"voice_duration_ms", "4200"}, {"created_at", 1700000000}},
                           Json{{"has_voice", "true"}, {"is_staff", true}}})}});
    EXPECT_EQ(t.id, 41);
    EXPECT_FALSE(t.isUnread);
    EXPECT_EQ(t.status, QStringLiteral("open"));
    ASSERT_EQ(t.messages.size(), 2);
    EXPECT_TRUE(t.messages[0].hasVoice);
    EXPECT_EQ(t.messages[0].voiceDurationMs, 4200);
    EXPECT_EQ(t.messages[0].createdAt, QStringLiteral("1700000000"));
    EXPECT_FALSE(t.messages[1].hasVoice);
    EXPECT_TRUE(t.messages[1].isStaff);
    EXPECT_EQ(t.messages[1].kind, QStringLiteral("text"));

    // An object in place of the list gives no messages, whereas a list holding a plain string is
    // rejected.
    EXPECT_TRUE(SupportTicket::fromJson(Json{{"messages", Json{{"a", 1}}}}).messages.isEmpty());
    EXPECT_THROW(SupportTicket::fromJson(Json{{"messages", Json::array({"hi"})}}), JsonTypeError);
    EXPECT_THROW(SupportTicket::fromJson(Json{{"subject", 3}}), JsonTypeError);
}
