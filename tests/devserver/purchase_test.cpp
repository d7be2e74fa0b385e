/*
 * Takes purchases through their states on the development server: paid by instalments at the
 * gateway page, cancelled, fully discounted, refused, paid by bank transfer, or given a later due
 * date. Each test calls start() before anything else, because the server's options, such as the
 * review delay, differ between tests and the client is created there. course() searches the
 * catalogue fetched at that moment, whereas status(), owns() and purchase() ask the server anew
 * and so show the effect of the step just taken.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

using namespace lms::test;

namespace {

class DevServerPurchases : public ::testing::Test {
protected:
    // Held by pointer because neither can be built before a test has chosen the server's
    // arguments. The client is declared last and therefore destroyed before the server it talks
    // to.
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<TestClient> client;
    Json catalog;

    // The arguments go to the server process unchanged, for example {"--review-delay", "5"}; the
    // empty default means a plain run.
    void start(const QStringList &args = {})
    {
        server = std::make_unique<DevServerProcess>(args);
        ASSERT_TRUE(server->started()) << server->startError().toStdString();
        client = std::make_unique<TestClient>(*server);
        ASSERT_TRUE(client->signIn(QStringLiteral("09120000000")));
        // A snapshot: has_purchase in it does not change when a test buys something, so use owns()
        // after a payment.
        catalog = client->send("GET", QStringLiteral("/api/catalog")).json()["data"];
    }

    // Gives the first course for which both flags match, or null if the catalogue has none.
    Json course(bool owned, bool allowFour) const
    {
        for (const Json &c : catalog) {
            if (c["has_purchase"] == owned && c["allow_four_installments"] == allowFour) {
                return c;
            }
        }
        return {};
    }

    std::string status(qint64 purchaseId)
    {
        const Reply reply = client->send("GET", QStringLiteral("/api/payments/%1").arg(purchaseId));
        EXPECT_EQ(reply.status, 200);
        // An answer without a status yields an empty string, so the caller's comparison fails with
        // a readable message instead of an exception.
        return reply.json().value("status", "");
    }

    bool owns(qint64 courseId)
    {
        return client->send("GET", QStringLiteral("/api/catalog/%1").arg(courseId)).json()["data"]["has_purchase"]
            == true;
    }

    // Looks the purchase up in the student's payment list by id, which gives the full record with
    // its instalments; an unknown id gives null.
    Json purchase(qint64 purchaseId)
    {
        const Json list = client->send("GET", QStringLiteral("/api/payments")).json()["data"];
        for (const Json &p : list) {
            if (p["id"].get<qint64>() == purchaseId) {
                return p;
            }
        }
        return {};
    }
};

} // namespace

TEST_F(DevServerPurchases, GatewayPaymentIsSettledFromItsPageInstalmentByInstalment)
{
    start();
    const Json target = course(false, true);
    ASSERT_FALSE(target.is_null());
    const qint64 courseId = target["id"].get<qint64>();
    const qint64 price = target["price_toman"].get<qint64>();

    // The code is sent in small letters here and in capitals when the payment starts; both must be
    // accepted.
    const Json quote = client
                           ->sendJson("POST", QStringLiteral("/api/coupons/preview"),
                                      Json{{"course_id", courseId}, {"code", "tarnik20"}})
                           .json();
    EXPECT_EQ(quote["valid"], true);
    EXPECT_EQ(quote["original_amount_toman"], price);
    // Multiplying before dividing keeps the rounding to one step: a price of 1999 gives 159920 /
    // 100 = 1599, while 1999 / 100 * 80 would give 1520.
    EXPECT_EQ(quote["payable_toman"], price * 80 / 100);
    const Json badQuote = client
                              ->sendJson("POST", QStringLiteral("/api/coupons/preview"),
                                         Json{{"course_id", courseId}, {"code", "NOPE"}})
                              .json();
    // In a preview an unknown code shows up as valid = false with a message for the student;
    // starting a payment with it is refused with 422 in a later test.
    EXPECT_EQ(badQuote["valid"], false);
    EXPECT_FALSE(badQuote["message"].get<std::string>().empty());

    const Reply started
        = client->sendJson("POST", QStringLiteral("/api/payments/start"),
                           Json{{"course_id", courseId}, {"plan_months", 2}, {"coupon_code", "TARNIK20"}});
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const Json start = started.json();
    const qint64 purchaseId = start["purchase_id"].get<qint64>();
    EXPECT_EQ(start["already_paid"], false);
    EXPECT_EQ(start["skipped_payment"], false);
    // Starting a payment records the purchase but does not hand over the course; that waits for
    // the confirmation.
    EXPECT_EQ(status(purchaseId), "pending");
    EXPECT_FALSE(owns(courseId));

    const QString payUrl = QString::fromStdString(start["payment_url"].get<std::string>());
    // The gateway page is played by the development server itself, so no outside payment service
    // is involved.
    ASSERT_TRUE(payUrl.startsWith(server->origin() + QStringLiteral("/pay/")));
    const Reply page = client->plain("GET", payUrl);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("/confirm"));
    EXPECT_TRUE(page.body.contains("/cancel"));
    EXPECT_EQ(
        client->plain("POST", payUrl + QStringLiteral("/confirm"), {}, "application/x-www-form-urlencoded").status,
        200);
    // One of two instalments is now paid: the purchase is "partial", but the course already
    // belongs to the student.
    EXPECT_EQ(status(purchaseId), "partial");
    EXPECT_TRUE(owns(courseId));
    // A settled page cannot be settled again.
    EXPECT_EQ(client->plain("POST", payUrl + QStringLiteral("/cancel")).status, 409);
    // The refused cancellation must leave the state alone and not turn a part-paid purchase into a
    // failed one.
    EXPECT_EQ(status(purchaseId), "partial");

    const Json record = purchase(purchaseId);
    // Fatal on purpose, since the lines below index both instalments.
    ASSERT_EQ(record["installments"].size(), 2u);
    EXPECT_EQ(record["installments"][0]["status"], "paid");
    // The sum is checked, not the two parts, because an amount may not split evenly: 1599 could
    // become 800 and 799.
    EXPECT_EQ(record["installments"][0]["amount_toman"].get<qint64>()
                  + record["installments"][1]["amount_toman"].get<qint64>(),
              price * 80 / 100);
    EXPECT_EQ(record["installments"][1]["can_pay"], true);
    EXPECT_EQ(record["paid_installments"], 1);
    EXPECT_EQ(record["coupon_code"], "TARNIK20");

    // An instalment is paid under its own id, which is not the purchase id, and gets a gateway
    // page of its own.
    const qint64 secondId = record["installments"][1]["id"].get<qint64>();
    const Json second = client->send("POST", QStringLiteral("/api/payments/installments/%1/pay").arg(secondId)).json();
    const QString secondUrl = QString::fromStdString(second["payment_url"].get<std::string>());
    ASSERT_FALSE(secondUrl.isEmpty());
    EXPECT_EQ(client->plain("POST", secondUrl + QStringLiteral("/confirm")).status, 200);
    // With the second instalment confirmed nothing is left to pay, so "partial" becomes "paid".
    EXPECT_EQ(status(purchaseId), "paid");
    // A course that is paid in full is not sold again; the start request reports already_paid.
    EXPECT_EQ(
        client
            ->sendJson("POST", QStringLiteral("/api/payments/start"), Json{{"course_id", courseId}, {"plan_months", 1}})
            .json()["already_paid"],
        true);
}

TEST_F(DevServerPurchases, FailedGatewayPageFailsThePurchaseAndFullDiscountSkipsPayment)
{
    start();
    const Json target = course(false, false);
    ASSERT_FALSE(target.is_null());
    const qint64 courseId = target["id"].get<qint64>();
    const Json start = client
                           ->sendJson("POST", QStringLiteral("/api/payments/start"),
                                      Json{{"course_id", courseId}, {"plan_months", 1}})
                           .json();
    const QString payUrl = QString::fromStdString(start["payment_url"].get<std::string>());
    // Cancelling on the page is a valid action and answers 200; the failure shows in the purchase,
    // and the course is not handed over.
    EXPECT_EQ(client->plain("POST", payUrl + QStringLiteral("/cancel")).status, 200);
    EXPECT_EQ(status(start["purchase_id"].get<qint64>()), "failed");
    EXPECT_FALSE(owns(courseId));

    // The same course is tried again, which shows that a failed purchase does not block a new one.
    // The coupon covers the whole price, so even a plan of three months is paid at once without a
    // visit to the gateway.
    const Json free = client
                          ->sendJson("POST", QStringLiteral("/api/payments/start"),
                                     Json{{"course_id", courseId}, {"plan_months", 3}, {"coupon_code", "FREE100"}})
                          .json();
    EXPECT_EQ(free["skipped_payment"], true);
    EXPECT_EQ(status(free["purchase_id"].get<qint64>()), "paid");
    EXPECT_TRUE(owns(courseId));
}

TEST_F(DevServerPurchases, RefusesPlansAndCouponsTheCourseDoesNotOffer)
{
    start();
    // A course without the four-instalment option is required, or the first case below would be a
    // valid request.
    const qint64 courseId = course(false, false)["id"].get<qint64>();
    struct Case {
        const char *name;
        Json body;
        int status;
    };
    // Each case departs in one point from a request that would be valid, a plan of one month for
    // an existing course, so a refusal can be traced to that point. An unknown course gives 404,
    // the other errors 422.
    const Case cases[] = {
        {"four instalments not allowed", Json{{"course_id", courseId}, {"plan_months", 4}}, 422},
        {"plan of five", Json{{"course_id", courseId}, {"plan_months", 5}}, 422},
        {"unknown coupon", Json{{"course_id", courseId}, {"plan_months", 1}, {"coupon_code", "NOPE"}}, 422},
        {"course id as text", Json{{"course_id", "1"}, {"plan_months", 1}}, 422},
        {"unknown course", Json{{"course_id", 987654}, {"plan_months", 1}}, 404},
    };
    // The case name is printed on failure, as the status codes alone would not tell which case
    // went wrong.
    for (const Case &c : cases) {
        EXPECT_EQ(client->sendJson("POST", QStringLiteral("/api/payments/start"), c.body).status, c.status) << c.name;
    }
    // The demo student starts with three purchases; a fourth would mean that a refused request had
    // still been recorded.
    EXPECT_TRUE(client->send("GET", QStringLiteral("/api/payments")).json()["data"].size() == 3u)
        << "refused starts left no purchase behind";
}

TEST_F(DevServerPurchases, BankTransferIsApprovedAfterReview)
{
    // The delay leaves time to see the purchase under review before it is approved; with a delay
    // of 0 that state could be gone by the next request.
    start({QStringLiteral("--review-delay"), QStringLiteral("5")});
    const qint64 courseId = course(false, false)["id"].get<qint64>();
    const Reply reserved = client->sendJson("POST", QStringLiteral("/api/payments/reserve-sheba"),
                                            Json{{"course_id", courseId}, {"plan_months", 1}});
    ASSERT_EQ(reserved.status, 200) << reserved.body.toStdString();
    const Json reserve = reserved.json();
    EXPECT_EQ(reserve["reserve_status"], "awaiting_transfer");
    EXPECT_FALSE(reserve["sheba"].get<std::string>().empty());
    const qint64 purchaseId = reserve["purchase_id"].get<qint64>();
    const QString infoPath = QStringLiteral("/api/payments/%1/sheba-info").arg(purchaseId);

    const Reply tooShort = client->sendJson("POST", infoPath, Json{{"payment_info", "ab"}});
    EXPECT_EQ(tooShort.status, 422);
    // The error is listed under the field's name, and its text is the bare validation key, not a
    // translated sentence.
    EXPECT_EQ(tooShort.json()["errors"]["payment_info"][0], "validation.min.string");

    // The refused text did not use up the reservation, so the details can be sent again.
    ASSERT_EQ(client->sendJson("POST", infoPath, Json{{"payment_info", "پیگیری 123456"}}).status, 200);
    EXPECT_EQ(purchase(purchaseId)["reserve_status"], "awaiting_review");
    // Two states run side by side: reserve_status follows the transfer, while status stays
    // "pending" until the review is over.
    EXPECT_EQ(status(purchaseId), "pending");

    std::string now;
    // Asks four times a second and stops as soon as the purchase is paid; the pauses add up to 30
    // seconds at the latest.
    for (int i = 0; i < 120 && now != "paid"; ++i) {
        QThread::msleep(250);
        now = status(purchaseId);
    }
    EXPECT_EQ(now, "paid");
    // The transfer's own state must have followed, and the course is handed over with the
    // approval.
    EXPECT_EQ(purchase(purchaseId)["reserve_status"], "accepted");
    EXPECT_TRUE(owns(courseId));
}

TEST_F(DevServerPurchases, PendingInstalmentIsExtendedFiveDaysOnce)
{
    start();
    const Json list = client->send("GET", QStringLiteral("/api/payments")).json()["data"];
    Json pending;
    for (const Json &p : list) {
        for (const Json &inst : p["installments"]) {
            // There is no break, so the last instalment that can be extended is the one used.
            if (inst["can_extend"] == true) {
                pending = inst;
            }
        }
    }
    ASSERT_FALSE(pending.is_null());
    const Reply extended
        = client->send("POST", QStringLiteral("/api/payments/installments/%1/extend").arg(pending["id"].get<qint64>()));
    ASSERT_EQ(extended.status, 200);
    const Json after = extended.json()["data"];
    // The due dates are parsed, so the check below compares moments in time and not their
    // spelling.
    const auto due = [](const Json &inst) {
        return QDateTime::fromString(QString::fromStdString(inst["due_at"].get<std::string>()), Qt::ISODate);
    };
    // Five days are 432000 seconds, counted from the previous due date and not from the day of the
    // request.
    EXPECT_EQ(due(pending).secsTo(due(after)), 5 * 86400);
    EXPECT_TRUE(after["extended_at"].is_string());
    EXPECT_EQ(after["can_extend"], false);
    // The first extension cleared can_extend, and the server enforces it: repeating the request
    // gives 422.
    EXPECT_EQ(
        client->send("POST", QStringLiteral("/api/payments/installments/%1/extend").arg(pending["id"].get<qint64>()))
            .status,
        422);
}

TEST_F(DevServerPurchases, InstalmentPaidByBankTransferSettlesThePurchase)
{
    start({QStringLiteral("--review-delay"), QStringLiteral("0")});
    const Json methods = client->send("GET", QStringLiteral("/api/payment-methods")).json()["data"];
    EXPECT_EQ(methods["sheba_enabled"], true);
    EXPECT_FALSE(methods["sheba"].get<std::string>().empty());

    // The demo data must contain a part-paid purchase; if there were several, the last one would
    // be taken.
    Json partial;
    const Json purchases = client->send("GET", QStringLiteral("/api/payments")).json()["data"];
    for (const Json &p : purchases) {
        if (p["status"] == "partial") {
            partial = p;
        }
    }
    ASSERT_FALSE(partial.is_null());
    const qint64 purchaseId = partial["id"].get<qint64>();
    // The last instalment is taken to be the open one. Paying it can settle the purchase only if
    // the earlier ones are paid.
    const qint64 pendingId = partial["installments"].back()["id"].get<qint64>();
    const QString path = QStringLiteral("/api/payments/installments/%1/sheba-info").arg(pendingId);
    // Empty details are refused and leave the instalment open, so the next request can still
    // succeed.
    EXPECT_EQ(client->sendJson("POST", path, Json{{"payment_info", ""}}).status, 422);
    ASSERT_EQ(client->sendJson("POST", path, Json{{"payment_info", "واریز ساعت ۱۰ پیگیری 8842"}}).status, 200);
    // With no review delay the next request finds it approved.
    EXPECT_EQ(status(purchaseId), "paid");
    const Json after = purchase(purchaseId);
    // The two counts are compared with each other, so the check holds for a plan of whatever
    // length.
    EXPECT_EQ(after["paid_installments"], after["total_installments"]);
    // An instalment settled by transfer is closed for the gateway too: asking to pay it reports
    // already_paid.
    EXPECT_EQ(
        client->send("POST", QStringLiteral("/api/payments/installments/%1/pay").arg(pendingId)).json()["already_paid"],
        true);
}
