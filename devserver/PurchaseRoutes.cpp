/*
 * Takes a course order from coupon and price through instalments to payment, by simulated gateway
 * or by bank transfer. A checkout turns the request into an order, stores a purchase with its
 * instalments, and then hands out a gateway link or waits for transfer details. Gateway
 * confirmation, free checkout and the timed review mark instalments paid and then derive the
 * purchase status from them, so that order of calls matters. The purchase row, its instalments and
 * the gateway payment rows in the database are the shared state between requests. The JSON
 * builders also work out what may be paid or extended, and the handlers reuse those flags as their
 * checks.
 */
#include "CourseRecords.h"
#include "Routes.h"

#include <QRandomGenerator>

#include <cstdio>

namespace lms::dev {

namespace {

// Seconds, in 64 bits, so that products such as 30 * kDay stay in the same unit and width as the
// stored timestamps.
constexpr qint64 kDay = 86400;
// Plain character pointers can go straight into Json, while QString values in this code pass
// through toJson first.
const char *const kSheba = "IR820540102680020817909002";
const char *const kShebaName = "مؤسسه آموزشی ترنیک";

// A NULL column reads as 0, so callers that must tell NULL from zero look at the QVariant itself,
// as timeOrNull does.
qint64 intOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toLongLong();
}

// A NULL column reads as an empty string, which is why status comparisons need no separate null
// test.
QString textOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

// Tests for NULL before converting, because toLongLong would turn an unset time into 0 and the
// client would be shown the epoch instead of null.
Json timeOrNull(const Row &row, const char *key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? Json(nullptr) : toJson(isoTime(value.toLongLong()));
}

// Splits without losing a toman: the parts are equal and the last one also takes the remainder.
// For example, 1000003 in 4 parts gives 250000, 250000, 250000 and 250003. An amount smaller than
// the number of parts leaves zeros in front, so 3 in 4 parts gives 0, 0, 0 and 3.
QList<qint64> splitAmounts(qint64 amount, int parts)
{
    if (parts <= 1) {
        return {amount};
    }
    QList<qint64> list(parts, amount / parts);
    list.last() += amount % parts;
    return list;
}

// The upper bound of bounded() is exclusive, so the result has nine digits and no leading zero.
// Nothing here checks it against numbers already used.
QString referenceNumber()
{
    return QString::number(QRandomGenerator::system()->bounded(100000000, 999999999));
}

// Price of a course after an optional coupon, in toman. The defaults describe "no coupon": with
// discount 0, payable() equals the original price. quoteFor caps the discount at the original so
// that payable() does not drop below zero.
struct Quote {
    bool valid = false;
    QString code;
    QString title;
    qint64 original = 0;
    qint64 discount = 0;
    qint64 payable() const { return original - discount; }
};

// Reports an unknown, inactive or wrong-course coupon through valid = false and leaves the full
// price in place. The caller decides what that means: the preview shows it as an answer, while
// readOrder refuses the order.
Quote quoteFor(Database &db, const Row &course, const QString &rawCode)
{
    Quote quote;
    quote.original = intOf(course, "price_toman");
    // Trimming and upper-casing make the lookup independent of how the student typed the code: "
    // save20 " is searched as "SAVE20". The normalised form is also what gets stored on the
    // purchase and returned by the preview.
    quote.code = rawCode.trimmed().toUpper();
    // A coupon with NULL course_id applies to every course; otherwise its course has to match the
    // one being bought.
    const auto coupon = db.one(QStringLiteral("SELECT * FROM coupons WHERE code = ? AND active = 1 AND "
                                              "(course_id IS NULL OR course_id = ?)"),
                               {quote.code, intOf(course, "id")});
    if (!coupon) {
        return quote;
    }
    quote.valid = true;
    quote.title = textOf(*coupon, "title");
    const qint64 percent = intOf(*coupon, "percent");
    // The percentage and the fixed amount add up. With a price of 1000000, 20 percent and 50000
    // fixed, the discount is 200000 + 50000 = 250000. Multiplying before dividing keeps the
    // precision, and the division drops fractions of a toman. The cap makes an oversized coupon
    // yield a free course, which both checkouts handle separately.
    quote.discount = std::min(quote.original, quote.original * percent / 100 + intOf(*coupon, "amount_toman"));
    return quote;
}

// Builds the client view of one instalment and decides what the student may do with it. firstOpen
// comes from the caller because it depends on the sibling instalments, which this row cannot show.
// The pay and extend handlers read can_pay and can_extend back from this JSON, so changing the
// conditions here changes what the server accepts.
Json installmentJson(const Row &inst, const Row &purchase, const QString &courseTitle, bool firstOpen)
{
    const qint64 now = nowSeconds();
    const QString status = textOf(inst, "status");
    const QString purchaseStatus = textOf(purchase, "status");
    const bool pending = status == QLatin1String("pending");
    // A bank transfer sent at checkout is reviewed on the purchase row, while instalment 1 itself
    // stays pending. Without this test the student could pay the same instalment through the
    // gateway during the review.
    const bool underReview
        = textOf(purchase, "reserve_status") == QLatin1String("awaiting_review") && intOf(inst, "sequence") == 1;
    // Instalments are paid in order, so one that is pending but not the first unpaid one is
    // refused. A purchase marked failed is excluded too, because its status is neither partial nor
    // pending.
    const bool canPay = pending && firstOpen && !underReview
        && (purchaseStatus == QLatin1String("partial") || purchaseStatus == QLatin1String("pending"));
    const bool wasExtended = !inst.value(QStringLiteral("extended_at")).isNull();
    return Json{
        {"id", intOf(inst, "id")},
        {"purchase_id", intOf(inst, "purchase_id")},
        {"course_id", intOf(purchase, "course_id")},
        {"course_title", toJson(courseTitle)},
        {"sequence", intOf(inst, "sequence")},
        {"amount_toman", intOf(inst, "amount_toman")},
        {"status", toJson(status)},
        {"due_at", timeOrNull(inst, "due_at")},
        {"paid_at", timeOrNull(inst, "paid_at")},
        {"extended_at", timeOrNull(inst, "extended_at")},
        {"was_extended", wasExtended},
        {"ref_id", nullableText(textOf(inst, "ref_id"))},
        {"authority", nullableText(textOf(inst, "authority"))},
        {"is_overdue", pending && intOf(inst, "due_at") < now},
        {"can_pay", canPay},
        {"can_extend",
         pending && !wasExtended && intOf(inst, "sequence") > 1 && purchaseStatus == QLatin1String("partial")},
        {"plan_months", intOf(purchase, "plan_months")},
        {"purchase_status", toJson(purchaseStatus)},
    };
}

// Builds the full client view of a purchase. The totals are computed from the instalment rows on
// each call and are not stored, so they follow any change made by markPaid. It runs two queries
// per purchase, one for the course title and one for the instalments.
Json purchaseJson(Database &db, const Row &purchase)
{
    const QString courseTitle
        = db.scalar(QStringLiteral("SELECT title FROM courses WHERE id = ?"), {intOf(purchase, "course_id")})
              .toString();
    Json installments = Json::array();
    qint64 paidAmount = 0;
    qint64 remaining = 0;
    qint64 paidCount = 0;
    bool overdue = false;
    bool firstOpenSeen = false;
    // The order by sequence matters, since the loop takes the first unpaid row it meets as the
    // next one to pay.
    const auto rows = db.all(QStringLiteral("SELECT * FROM installments WHERE purchase_id = ? ORDER BY sequence"),
                             {intOf(purchase, "id")});
    for (const Row &inst : rows) {
        const bool paid = textOf(inst, "status") == QLatin1String("paid");
        // "Not paid" includes an instalment awaiting review. If number 2 of 4 is under review, it
        // takes the firstOpen place but is not pending, so number 3 does not become payable until
        // number 2 is approved.
        const bool firstOpen = !paid && !firstOpenSeen;
        firstOpenSeen = firstOpenSeen || !paid;
        Json json = installmentJson(inst, purchase, courseTitle, firstOpen);
        // Read the flag before json is moved into the array below.
        overdue = overdue || json["is_overdue"].get<bool>();
        if (paid) {
            paidAmount += intOf(inst, "amount_toman");
            ++paidCount;
        } else {
            // Amounts under review still count as remaining; they move to the paid sum once the
            // transfer is approved.
            remaining += intOf(inst, "amount_toman");
        }
        installments.push_back(std::move(json));
    }
    // The method is derived from the source column: whatever is not a sheba reservation is
    // reported as zarinpal, including free gateway orders.
    const bool sheba = textOf(purchase, "source") == QLatin1String("sheba_reserve");
    return Json{
        {"id", intOf(purchase, "id")},
        {"user_id", intOf(purchase, "user_id")},
        {"course_id", intOf(purchase, "course_id")},
        {"course_title", toJson(courseTitle)},
        {"status", toJson(textOf(purchase, "status"))},
        {"source", toJson(textOf(purchase, "source"))},
        {"reserve_status", nullableText(textOf(purchase, "reserve_status"))},
        {"payment_method", sheba ? "sheba" : "zarinpal"},
        {"original_amount_toman", intOf(purchase, "original_amount_toman")},
        {"discount_toman", intOf(purchase, "discount_toman")},
        {"amount_toman", intOf(purchase, "amount_toman")},
        {"paid_amount_toman", paidAmount},
        {"remaining_amount_toman", remaining},
        {"paid_installments", paidCount},
        {"total_installments", std::max<qint64>(1, static_cast<qint64>(rows.size()))},
        {"coupon_code", nullableText(textOf(purchase, "coupon_code"))},
        {"ref_id", nullableText(textOf(purchase, "ref_id"))},
        {"authority", nullableText(textOf(purchase, "authority"))},
        {"paid_at", timeOrNull(purchase, "paid_at")},
        {"created_at", timeOrNull(purchase, "created_at")},
        {"plan_months", intOf(purchase, "plan_months")},
        {"has_overdue", overdue},
        {"has_user_payment_info", !textOf(purchase, "payment_info").isEmpty()},
        {"installments", installments},
    };
}

// Brings a purchase's status in line with its instalments: all paid, some paid, or unchanged.
void recomputeStatus(Database &db, qint64 purchaseId)
{
    // The comparison yields 0 or 1 for each row, so its sum counts the paid instalments. An
    // aggregate without GROUP BY returns one row even when nothing matches, so counts can be
    // dereferenced; the sum is then NULL and reads as 0.
    const auto counts = db.one(QStringLiteral("SELECT COUNT(*) AS total, SUM(status = 'paid') AS paid, MAX(paid_at) AS "
                                              "last_paid FROM installments WHERE purchase_id = ?"),
                               {purchaseId});
    const qint64 total = intOf(*counts, "total");
    const qint64 paid = intOf(*counts, "paid");
    // Call this after markPaid, as it looks at the stored instalments. With 4 instalments, one
    // paid gives 'partial' and four paid give 'paid', with the latest payment time as the
    // purchase's paid_at. With none paid the status is left alone, so 'pending' or 'failed'
    // survives.
    if (total > 0 && paid == total) {
        db.exec(QStringLiteral("UPDATE purchases SET status = 'paid', paid_at = ? WHERE id = ?"),
                {counts->value(QStringLiteral("last_paid")), purchaseId});
    } else if (paid > 0) {
        db.exec(QStringLiteral("UPDATE purchases SET status = 'partial' WHERE id = ?"), {purchaseId});
    }
}

// The user id is part of the query, so a purchase of another student gives the same not-found
// answer as one that does not exist. The code relies on notFound not returning, because the row is
// dereferenced right after it.
Row purchaseOf(Database &db, qint64 purchaseId, qint64 userId)
{
    const auto row
        = db.one(QStringLiteral("SELECT * FROM purchases WHERE id = ? AND user_id = ?"), {purchaseId, userId});
    if (!row) {
        notFound(QStringLiteral("خرید یافت نشد."));
    }
    return *row;
}

// Returns the instalment first and its purchase second. Instalments carry no user id in this
// query, so ownership is checked through the join with the purchase.
std::pair<Row, Row> installmentOf(Database &db, qint64 installmentId, qint64 userId)
{
    const auto inst = db.one(QStringLiteral("SELECT i.* FROM installments i JOIN purchases p ON p.id = i.purchase_id "
                                            "WHERE i.id = ? AND p.user_id = ?"),
                             {installmentId, userId});
    if (!inst) {
        notFound(QStringLiteral("قسط یافت نشد."));
    }
    return {*inst, purchaseOf(db, intOf(*inst, "purchase_id"), userId)};
}

// Opens a new payment attempt and returns the link the student has to visit. The amount is copied
// into the attempt, and the payment page shows that copy. The INSERT sets no status, and the
// gateway handlers accept an attempt while it is 'pending', so the column default has to supply
// that value.
QString newGatewayPayment(Database &db, const QString &origin, qint64 purchaseId, qint64 installmentId, qint64 amount)
{
    const QString authority = QStringLiteral("A") + randomHex(16);
    db.exec(QStringLiteral("INSERT INTO gateway_payments (authority, purchase_id, installment_id, amount_toman, "
                           "created_at) VALUES (?, ?, ?, ?, ?)"),
            {authority, purchaseId, installmentId, amount, nowSeconds()});
    // The instalment remembers its latest attempt. Starting again overwrites this value but leaves
    // the earlier gateway_payments row in place.
    db.exec(QStringLiteral("UPDATE installments SET authority = ? WHERE id = ?"), {authority, installmentId});
    return origin + QStringLiteral("/pay/") + authority;
}

// A validated checkout request, shared by the gateway and bank transfer routes. The course row is
// kept so that later steps take id and price from the same read.
struct Order {
    Row course;
    int planMonths = 1;
    Quote quote;
};

// Reads course_id, plan_months and coupon_code as both checkouts send them.
Order readOrder(Database &db, Fields &fields)
{
    Order order;
    const qint64 courseId = fields.requiredInt("course_id", 1);
    order.planMonths = static_cast<int>(fields.optionalInt("plan_months", 1, 4).value_or(1));
    const auto coupon = fields.optionalText("coupon_code", 64);
    // Runs after the fields have been read, so one check covers them together, including
    // payment_info, which the bank transfer route reads from the same Fields object beforehand.
    // The lookups below come after it.
    fields.check();
    order.course = publishedCourse(db, courseId);
    // The course flag is consulted for a plan of 4. An absent plan_months has already become 1
    // above.
    if (order.planMonths == 4 && intOf(order.course, "allow_four_installments") == 0) {
        throw HttpError(422, QStringLiteral("این دوره پرداخت چهارقسطی ندارد."),
                        Json{{"plan_months", Json::array({"validation.in"})}});
    }
    // A missing or empty coupon means full price, but a code that was given and does not apply
    // stops the order, so the student is not charged more than expected.
    if (coupon && !coupon->isEmpty()) {
        order.quote = quoteFor(db, order.course, *coupon);
        if (!order.quote.valid) {
            throw HttpError(422, QStringLiteral("کد تخفیف معتبر نیست."),
                            Json{{"coupon_code", Json::array({"کد تخفیف معتبر نیست."})}});
        }
    } else {
        order.quote.original = intOf(order.course, "price_toman");
    }
    return order;
}

// Creates the purchase with its instalments; answers (purchase id, first instalment id).
std::pair<qint64, qint64> createPurchase(Database &db, qint64 userId, const Order &order, const QString &source,
                                         const QString &reserveStatus)
{
    const qint64 now = nowSeconds();
    const qint64 payable = order.quote.payable();
    // A free order collapses to one instalment of 0 whatever plan was asked for, so that marking
    // that single row as paid completes the purchase.
    const int months = payable == 0 ? 1 : order.planMonths;
    // An empty QVariant binds NULL, which keeps "no reservation" and "no coupon" distinct from
    // empty text in the table. The purchase is inserted first because its id is needed by the
    // instalments.
    const qint64 purchaseId = db.insert(
        QStringLiteral(
            "INSERT INTO purchases (user_id, course_id, status, source, reserve_status, original_amount_toman, "
            "discount_toman, amount_toman, coupon_code, plan_months, created_at) "
            "VALUES (?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?)"),
        {userId, intOf(order.course, "id"), source, reserveStatus.isEmpty() ? QVariant() : QVariant(reserveStatus),
         order.quote.original, order.quote.discount, payable,
         order.quote.valid ? QVariant(order.quote.code) : QVariant(), months, now});
    qint64 firstId = 0;
    int sequence = 0;
    // splitAmounts returns at least one element, also for a payable of 0, so firstId is set when
    // the loop ends and callers can hand it to markPaid.
    for (qint64 amount : splitAmounts(payable, months)) {
        // Stored sequences start at 1 while the counter starts at 0, so the first instalment is
        // due at once and the rest follow in steps of 30 days. A plan of 4 is due after 0, 30, 60
        // and 90 days.
        const qint64 id = db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, "
                                                   "due_at) VALUES (?, ?, ?, ?)"),
                                    {purchaseId, sequence + 1, amount, now + sequence * 30 * kDay});
        firstId = firstId == 0 ? id : firstId;
        ++sequence;
    }
    return {purchaseId, firstId};
}

// A course counts as owned from the first paid instalment on. Pending and failed purchases do not
// count, so a student who abandoned a checkout can start another one, which creates a new purchase
// row.
std::optional<qint64> ownedPurchase(Database &db, qint64 userId, qint64 courseId)
{
    const auto row = db.one(QStringLiteral("SELECT id FROM purchases WHERE user_id = ? AND course_id = ? AND status IN "
                                           "('paid', 'partial') ORDER BY id DESC"),
                            {userId, courseId});
    if (!row) {
        return std::nullopt;
    }
    return intOf(*row, "id");
}

// Changes the instalment alone. Callers follow it with recomputeStatus, otherwise the purchase
// would keep its old status although money has arrived.
void markPaid(Database &db, qint64 installmentId, const QString &refId)
{
    db.exec(QStringLiteral("UPDATE installments SET status = 'paid', paid_at = ?, ref_id = ? WHERE id = ?"),
            {nowSeconds(), refId, installmentId});
}

// Escapes the title but inserts body as HTML, so callers have to escape the text they put into
// body. Both arguments go to a single arg() call, which fills the places in one pass; a "%2"
// inside the title is therefore not taken as a placeholder.
Response page(int status, const QString &title, const QString &body)
{
    const QString html
        = QStringLiteral(
              "<!DOCTYPE html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title><style>"
              "body{font-family:Vazirmatn,Tahoma,sans-serif;background:#f3f4f6;margin:0;padding:40px}"
              ".card{max-width:420px;margin:auto;background:#fff;border-radius:14px;padding:28px;"
              "box-shadow:0 4px 18px rgba(0,0,0,.08)}h1{font-size:20px}button{font:inherit;border:0;border-radius:10px;"
              "padding:12px 22px;margin:6px;cursor:pointer}.pay{background:#1294F2;color:#fff}.fail{background:#EF4444;"
              "color:#fff}.amount{font-size:24px;font-weight:800}</style></head><body><div class=\"card\"><h1>%1</h1>%2"
              "</div></body></html>")
              .arg(title.toHtmlEscaped(), body);
    return Response::bytes(html.toUtf8(), "text/html; charset=utf-8", status);
}

// Inserts commas from the right, so positions still to be visited do not shift. 1234567 becomes
// 1234,567 at index 4 and then 1,234,567 at index 1. Stopping at i > 0 avoids a leading comma for
// a number such as 123.
QString formatToman(qint64 amount)
{
    QString digits = QString::number(amount);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, QLatin1Char(','));
    }
    return digits;
}

} // namespace

// Plays the part of the administrator who approves bank transfers: whatever has reached its review
// time is accepted. Transfers sent at checkout are tracked on the purchase, those for a single
// instalment on the instalment row, hence two lists. A purchase still awaiting transfer is not
// selected, whatever its age.
void settleDueReviews(ServerContext &context)
{
    Database &db = *context.db;
    const qint64 now = nowSeconds();
    const auto purchases = db.all(QStringLiteral("SELECT id FROM purchases WHERE source = 'sheba_reserve' AND "
                                                 "reserve_status = 'awaiting_review' AND review_due_at <= ?"),
                                  {now});
    const auto installments = db.all(QStringLiteral("SELECT id, purchase_id FROM installments WHERE status = "
                                                    "'awaiting_review' AND review_due_at <= ?"),
                                     {now});
    // Leaves early when nothing is due, so no transaction is opened for an empty run.
    if (purchases.isEmpty() && installments.isEmpty()) {
        return;
    }
    // The instalment, the reservation state and the purchase status change together in one
    // transaction, so an approval is not stored halfway.
    db.transaction([&] {
        for (const Row &row : purchases) {
            const qint64 id = intOf(row, "id");
            // The transfer made at checkout covers the first instalment. On a plan of 4 the
            // purchase therefore ends up 'partial' with three instalments open, and on a single
            // payment it ends up 'paid'.
            const auto first = db.one(QStringLiteral("SELECT id FROM installments WHERE purchase_id = ? AND "
                                                     "sequence = 1"),
                                      {id});
            const QString ref = QStringLiteral("SHEBA-") + referenceNumber();
            if (first) {
                markPaid(db, intOf(*first, "id"), ref);
            }
            // Leaving 'awaiting_review' takes the purchase out of the next run's selection and
            // lifts the under-review block in installmentJson.
            db.exec(QStringLiteral("UPDATE purchases SET reserve_status = 'accepted', ref_id = ? WHERE id = ?"),
                    {ref, id});
            recomputeStatus(db, id);
            std::printf("bank transfer of purchase %lld approved\n", static_cast<long long>(id));
        }
        for (const Row &row : installments) {
            markPaid(db, intOf(row, "id"), QStringLiteral("SHEBA-") + referenceNumber());
            recomputeStatus(db, intOf(row, "purchase_id"));
            std::printf("bank transfer of instalment %lld approved\n", static_cast<long long>(intOf(row, "id")));
        }
    });
    // Flushes once after both loops, so the log lines show up promptly even when stdout is
    // redirected and buffered.
    std::fflush(stdout);
}

// The handlers keep references to the context and its database, so both have to outlive the
// router. Local lambdas used by several handlers are captured by value instead, because they are
// gone when this function returns.
void registerPurchaseRoutes(Router &router, ServerContext &context)
{
    Database &db = *context.db;

    router.add("GET", QStringLiteral("/api/payment-methods"), Access::SessionSigned, [](Request &) {
        return Response::data(
            Json{{"zarinpal_enabled", true}, {"sheba_enabled", true}, {"sheba", kSheba}, {"sheba_name", kShebaName}});
    });

    router.add("POST", QStringLiteral("/api/coupons/preview"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const qint64 courseId = fields.requiredInt("course_id", 1);
        const QString code = fields.requiredText("code", 1, 64);
        fields.check();
        // The preview uses the same quoteFor as the checkouts, so the price shown matches the one
        // charged while the coupon and course stay unchanged. It stores nothing.
        const Quote quote = quoteFor(db, publishedCourse(db, courseId), code);
        return Response::json(Json{
            {"valid", quote.valid},
            {"message",
             quote.valid ? toJson(QStringLiteral("کد تخفیف اعمال شد: ") + quote.title) : Json("کد تخفیف معتبر نیست.")},
            {"code", toJson(quote.code)},
            {"title", nullableText(quote.title)},
            {"original_amount_toman", quote.original},
            {"discount_toman", quote.discount},
            {"payable_toman", quote.payable()},
        });
    });

    router.add("POST", QStringLiteral("/api/payments/start"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const Order order = readOrder(db, fields);
        // Stops a second purchase of a course that is already paid or partly paid; further
        // instalments go through the instalment routes. The order is read first, so an invalid
        // coupon is reported even to an owner.
        if (const auto owned = ownedPurchase(db, request.userId, intOf(order.course, "id"))) {
            return Response::json(
                Json{{"purchase_id", *owned}, {"payment_url", ""}, {"already_paid", true}, {"skipped_payment", false}});
        }
        const auto [purchaseId, firstId] = createPurchase(db, request.userId, order, QStringLiteral("gateway"), {});
        // There is nothing to send to the gateway for a free order, so its single instalment is
        // settled here and the answer carries an empty payment_url with skipped_payment set.
        if (order.quote.payable() == 0) {
            markPaid(db, firstId, QStringLiteral("FREE-") + referenceNumber());
            recomputeStatus(db, purchaseId);
            return Response::json(Json{{"purchase_id", purchaseId},
                                       {"payment_url", ""},
                                       {"already_paid", false},
                                       {"skipped_payment", true},
                                       {"amount_toman", 0},
                                       {"discount_toman", order.quote.discount},
                                       {"plan_months", 1}});
        }
        // Repeats the split made in createPurchase instead of reading the row back. The results
        // agree because payable is not 0 here, so the purchase was stored with the same
        // planMonths.
        const qint64 firstAmount = splitAmounts(order.quote.payable(), order.planMonths).first();
        const QString url = newGatewayPayment(db, request.origin, purchaseId, firstId, firstAmount);
        return Response::json(Json{{"purchase_id", purchaseId},
                                   {"payment_url", toJson(url)},
                                   {"already_paid", false},
                                   {"skipped_payment", false},
                                   {"amount_toman", firstAmount},
                                   {"discount_toman", order.quote.discount},
                                   {"installment_id", firstId},
                                   {"plan_months", order.planMonths}});
    });

    router.add("POST", QStringLiteral("/api/payments/reserve-sheba"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        // Has to be read before readOrder, which runs the check on the shared Fields object.
        const auto info = fields.optionalText("payment_info", 500);
        const Order order = readOrder(db, fields);
        if (const auto owned = ownedPurchase(db, request.userId, intOf(order.course, "id"))) {
            return Response::json(Json{{"purchase_id", *owned},
                                       {"already_paid", true},
                                       {"amount_toman", 0},
                                       {"reserve_status", "accepted"},
                                       {"sheba", kSheba},
                                       {"sheba_name", kShebaName},
                                       {"message", "این دوره قبلاً خریداری شده است."}});
        }
        // Transfer details are optional at checkout. Text shorter than 3 characters is treated as
        // absent, so the purchase waits for the transfer and the details can follow through the
        // sheba-info route.
        const bool withInfo = info && info->size() >= 3;
        const auto [purchaseId, firstId]
            = createPurchase(db, request.userId, order, QStringLiteral("sheba_reserve"),
                             withInfo ? QStringLiteral("awaiting_review") : QStringLiteral("awaiting_transfer"));
        if (order.quote.payable() == 0) {
            markPaid(db, firstId, QStringLiteral("FREE-") + referenceNumber());
            // Replaces the waiting state given at creation, since a free order has no transfer to
            // wait for or review.
            db.exec(QStringLiteral("UPDATE purchases SET reserve_status = 'accepted' WHERE id = ?"), {purchaseId});
            recomputeStatus(db, purchaseId);
            return Response::json(Json{{"purchase_id", purchaseId},
                                       {"already_paid", true},
                                       {"amount_toman", 0},
                                       {"reserve_status", "accepted"},
                                       {"message", "خرید بدون پرداخت کامل شد."}});
        }
        if (withInfo) {
            // Setting review_due_at starts the review period; settleDueReviews accepts the
            // purchase once that time has passed.
            db.exec(QStringLiteral("UPDATE purchases SET payment_info = ?, review_due_at = ? WHERE id = ?"),
                    {*info, nowSeconds() + context.options.reviewDelaySeconds, purchaseId});
        }
        const qint64 firstAmount = splitAmounts(order.quote.payable(), order.planMonths).first();
        return Response::json(Json{
            {"purchase_id", purchaseId},
            {"already_paid", false},
            {"amount_toman", firstAmount},
            {"total_amount_toman", order.quote.payable()},
            {"discount_toman", order.quote.discount},
            {"plan_months", order.planMonths},
            {"installment_id", firstId},
            {"reserve_status", withInfo ? "awaiting_review" : "awaiting_transfer"},
            {"sheba", kSheba},
            {"sheba_name", kShebaName},
            {"message",
             withInfo ? "اطلاعات واریز ثبت شد و در انتظار تأیید است."
                      : "مبلغ را به شبای زیر واریز کنید و اطلاعات واریز را ثبت کنید."},
        });
    });

    router.add("GET", QStringLiteral("/api/payments"), Access::SessionSigned, [&](Request &request) {
        Json list = Json::array();
        for (const Row &row :
             db.all(QStringLiteral("SELECT * FROM purchases WHERE user_id = ? ORDER BY created_at DESC, "
                                   "id DESC"),
                    {request.userId})) {
            list.push_back(purchaseJson(db, row));
        }
        return Response::data(list);
    });

    router.add("GET", QStringLiteral("/api/payments/{id}"), Access::SessionSigned, [&](Request &request) {
        // A short status answer without instalments or totals; the list route above gives the full
        // record.
        const Row purchase = purchaseOf(db, request.ids[0], request.userId);
        return Response::json(Json{{"status", toJson(textOf(purchase, "status"))},
                                   {"purchase_id", intOf(purchase, "id")},
                                   {"reserve_status", nullableText(textOf(purchase, "reserve_status"))}});
    });

    // Shared by both sheba-info routes so that they apply the same length limits of 3 to 500 and
    // the same message.
    const auto shebaInfo = [](Request &request) {
        Fields fields(request.jsonObject());
        const QString info = fields.requiredText("payment_info", 3, 500);
        fields.check(QStringLiteral("اطلاعات واریز باید حداقل ۳ کاراکتر باشد."));
        return info;
    };
    router.add(
        "POST", QStringLiteral("/api/payments/{id}/sheba-info"), Access::SessionSigned,
        [&, shebaInfo](Request &request) {
            const QString info = shebaInfo(request);
            const Row purchase = purchaseOf(db, request.ids[0], request.userId);
            const QString reserve = textOf(purchase, "reserve_status");
            // Details may be sent again while the review is running. The new text replaces the old
            // and the review period starts over. Once the reservation is accepted, the request is
            // refused.
            if (textOf(purchase, "source") != QLatin1String("sheba_reserve")
                || (reserve != QLatin1String("awaiting_transfer") && reserve != QLatin1String("awaiting_review"))) {
                throw HttpError(422, QStringLiteral("این خرید منتظر واریز شبا نیست."));
            }
            db.exec(QStringLiteral("UPDATE purchases SET payment_info = ?, reserve_status = 'awaiting_review', "
                                   "review_due_at = ? WHERE id = ?"),
                    {info, nowSeconds() + context.options.reviewDelaySeconds, request.ids[0]});
            return Response::json(Json{{"message", "اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."}});
        });

    router.add("POST", QStringLiteral("/api/payments/installments/{id}/sheba-info"), Access::SessionSigned,
               [&, shebaInfo](Request &request) {
                   const QString info = shebaInfo(request);
                   const auto [inst, purchase] = installmentOf(db, request.ids[0], request.userId);
                   if (textOf(inst, "status") != QLatin1String("pending")
                       && textOf(inst, "status") != QLatin1String("awaiting_review")) {
                       throw HttpError(422, QStringLiteral("این قسط منتظر پرداخت نیست."));
                   }
                   // Here the review state sits on the instalment itself. Since it is no longer
                   // 'pending', installmentJson stops offering payment or extension and does not
                   // show it as overdue while it waits.
                   db.exec(
                       QStringLiteral(
                           "UPDATE installments SET payment_info = ?, status = 'awaiting_review', review_due_at = ? "
                           "WHERE id = ?"),
                       {info, nowSeconds() + context.options.reviewDelaySeconds, request.ids[0]});
                   return Response::json(Json{{"message", "اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."}});
               });

    router.add(
        "POST", QStringLiteral("/api/payments/installments/{id}/pay"), Access::SessionSigned, [&](Request &request) {
            const auto [inst, purchase] = installmentOf(db, request.ids[0], request.userId);
            const qint64 purchaseId = intOf(purchase, "id");
            // Answered before the can_pay check, because a paid instalment would fail that check
            // and a repeated request would get an error instead of already_paid.
            if (textOf(inst, "status") == QLatin1String("paid")) {
                return Response::json(Json{{"purchase_id", purchaseId},
                                           {"payment_url", ""},
                                           {"already_paid", true},
                                           {"skipped_payment", false},
                                           {"installment_id", intOf(inst, "id")}});
            }
            // Builds the whole purchase record because can_pay depends on the other instalments:
            // the one requested has to be the first unpaid one. Using the same flag the client was
            // shown keeps the two from disagreeing.
            const Json record = purchaseJson(db, purchase);
            bool payable = false;
            for (const Json &item : record["installments"]) {
                if (item["id"].get<qint64>() == intOf(inst, "id")) {
                    payable = item["can_pay"].get<bool>();
                }
            }
            if (!payable) {
                throw HttpError(422, QStringLiteral("این قسط اکنون قابل پرداخت نیست."));
            }
            const QString url
                = newGatewayPayment(db, request.origin, purchaseId, intOf(inst, "id"), intOf(inst, "amount_toman"));
            return Response::json(Json{{"purchase_id", purchaseId},
                                       {"payment_url", toJson(url)},
                                       {"already_paid", false},
                                       {"skipped_payment", false},
                                       {"amount_toman", intOf(inst, "amount_toman")},
                                       {"installment_id", intOf(inst, "id")},
                                       {"plan_months", intOf(purchase, "plan_months")}});
        });

    router.add(
        "POST", QStringLiteral("/api/payments/installments/{id}/extend"), Access::SessionSigned, [&](Request &request) {
            const auto [inst, purchase] = installmentOf(db, request.ids[0], request.userId);
            // Takes can_extend from the same record the client sees: the instalment is pending,
            // not yet extended, not the first, and belongs to a purchase that is partly paid.
            const Json record = purchaseJson(db, purchase);
            for (const Json &item : record["installments"]) {
                if (item["id"].get<qint64>() != intOf(inst, "id")) {
                    continue;
                }
                if (!item["can_extend"].get<bool>()) {
                    throw HttpError(422, QStringLiteral("این قسط قابل تمدید نیست."));
                }
            }
            // Adds five days to the existing due date, not to the current time, so an instalment
            // that is six days late is still one day late afterwards. Setting extended_at uses up
            // the extension.
            db.exec(QStringLiteral("UPDATE installments SET due_at = due_at + ?, extended_at = ? WHERE id = ?"),
                    {5 * kDay, nowSeconds(), intOf(inst, "id")});
            // Reads the row again, since inst still holds the old due date and an empty
            // extended_at.
            const Row fresh = *db.one(QStringLiteral("SELECT * FROM installments WHERE id = ?"), {intOf(inst, "id")});
            const QString title
                = db.scalar(QStringLiteral("SELECT title FROM courses WHERE id = ?"), {intOf(purchase, "course_id")})
                      .toString();
            return Response::data(installmentJson(fresh, purchase, title, true));
        });

    // The simulated payment gateway: a page the student's browser opens, with pay and fail buttons.
    const auto gatewayPayment = [&](const QString &authority) -> std::optional<Row> {
        // Finds an attempt by its authority alone, as the browser page has no user id to go by.
        // The instalment, purchase and course are inner joins, so if one of them is missing the
        // attempt is treated as not found.
        return db.one(
            QStringLiteral("SELECT g.*, i.sequence, p.plan_months, c.title AS course_title FROM gateway_payments "
                           "g JOIN installments i ON i.id = g.installment_id JOIN purchases p ON p.id = "
                           "g.purchase_id JOIN courses c ON c.id = p.course_id WHERE g.authority = ?"),
            {authority});
    };
    router.add("GET", QStringLiteral("/pay/{token}"), Access::Open, [&, gatewayPayment](Request &request) {
        const auto payment = gatewayPayment(request.params[0]);
        if (!payment) {
            return page(404, QStringLiteral("پرداخت یافت نشد"), QStringLiteral("<p>این پیوند پرداخت معتبر نیست.</p>"));
        }
        // A settled attempt shows its state without the buttons, so reloading the page after
        // paying does not offer payment again.
        if (textOf(*payment, "status") != QLatin1String("pending")) {
            return page(200, QStringLiteral("درگاه پرداخت"),
                        QStringLiteral("<p>این پرداخت قبلاً انجام شده است (%1). به برنامه برگردید.</p>")
                            .arg(textOf(*payment, "status").toHtmlEscaped()));
        }
        const QString action = QStringLiteral("/pay/") + request.params[0];
        // Shows "instalment 2 of 4" for a plan and a one-off payment otherwise. The count comes
        // from the stored plan_months, which is 1 for a single payment.
        const QString what = intOf(*payment, "plan_months") > 1
            ? QStringLiteral("قسط %1 از %2").arg(intOf(*payment, "sequence")).arg(intOf(*payment, "plan_months"))
            : QStringLiteral("پرداخت یکجا");
        // The four values are filled in one arg() call, so a percent sign in a course title is not
        // read as a placeholder. The title is escaped here because page() inserts the body as it
        // is.
        return page(200, QStringLiteral("درگاه پرداخت آزمایشی"),
                    QStringLiteral("<p>%1 — %2</p><p class=\"amount\">%3 تومان</p>"
                                   "<form method=\"post\" action=\"%4/confirm\" style=\"display:inline\">"
                                   "<button class=\"pay\" type=\"submit\">پرداخت</button></form>"
                                   "<form method=\"post\" action=\"%4/cancel\" style=\"display:inline\">"
                                   "<button class=\"fail\" type=\"submit\">انصراف و پرداخت ناموفق</button></form>")
                        .arg(textOf(*payment, "course_title").toHtmlEscaped(), what,
                             formatToman(intOf(*payment, "amount_toman")), action));
    });
    // Common end of confirm and cancel. It looks the attempt up again instead of relying on the
    // page shown earlier, since another tab may have settled it in the meantime.
    const auto settle = [&, gatewayPayment](Request &request, bool success) {
        const auto payment = gatewayPayment(request.params[0]);
        if (!payment) {
            return page(404, QStringLiteral("پرداخت یافت نشد"), QStringLiteral("<p>این پیوند پرداخت معتبر نیست.</p>"));
        }
        // An attempt is settled once. A second submit gets 409 and does not reach markPaid, so the
        // first reference number and payment time stay.
        if (textOf(*payment, "status") != QLatin1String("pending")) {
            return page(409, QStringLiteral("درگاه پرداخت"),
                        QStringLiteral("<p>این پرداخت قبلاً تعیین تکلیف شده است.</p>"));
        }
        const qint64 purchaseId = intOf(*payment, "purchase_id");
        const qint64 installmentId = intOf(*payment, "installment_id");
        if (success) {
            const QString ref = referenceNumber();
            db.exec(QStringLiteral("UPDATE gateway_payments SET status = 'paid' WHERE authority = ?"),
                    {request.params[0]});
            markPaid(db, installmentId, ref);
            // The purchase carries the reference and authority of its first instalment; later
            // instalments keep theirs on their own rows.
            if (intOf(*payment, "sequence") == 1) {
                db.exec(QStringLiteral("UPDATE purchases SET ref_id = ?, authority = ? WHERE id = ?"),
                        {ref, request.params[0], purchaseId});
            }
            // Comes after markPaid so that the new payment is counted, and moves the purchase to
            // 'partial' or 'paid'.
            recomputeStatus(db, purchaseId);
            std::printf("gateway payment %s settled: paid\n", qPrintable(request.params[0]));
            std::fflush(stdout);
            return page(
                200, QStringLiteral("پرداخت موفق"),
                QStringLiteral("<p>پرداخت با موفقیت انجام شد. کد پیگیری: <b>%1</b></p><p>به برنامه برگردید.</p>")
                    .arg(ref));
        }
        db.exec(QStringLiteral("UPDATE gateway_payments SET status = 'failed' WHERE authority = ?"),
                {request.params[0]});
        // The status condition protects a purchase that already has payments: cancelling
        // instalment 2 leaves it 'partial' and the instalment can be tried again. A purchase with
        // nothing paid becomes 'failed', which turns can_pay off, so the student has to check out
        // anew.
        db.exec(QStringLiteral("UPDATE purchases SET status = 'failed' WHERE id = ? AND status = 'pending'"),
                {purchaseId});
        std::printf("gateway payment %s settled: failed\n", qPrintable(request.params[0]));
        std::fflush(stdout);
        return page(200, QStringLiteral("پرداخت ناموفق"),
                    QStringLiteral("<p>پرداخت انجام نشد. به برنامه برگردید.</p>"));
    };
    // Both routes use POST, so merely opening or reloading the payment link does not settle
    // anything.
    router.add("POST", QStringLiteral("/pay/{token}/confirm"), Access::Open,
               [settle](Request &request) { return settle(request, true); });
    router.add("POST", QStringLiteral("/pay/{token}/cancel"), Access::Open,
               [settle](Request &request) { return settle(request, false); });
}

} // namespace lms::dev
