/*
 * Decodes payment methods, coupon quotes, payment starts, reservations and purchases, and words a
 * purchase's plan and status in Persian. PurchaseRecord::fromJson reads the instalments before the
 * totals, because sums and counts the server leaves out are worked out from them. The label
 * methods then use only the decoded fields, and statusLabel asks isInstallmentPlan which wording
 * fits.
 */
#include "records/PurchaseRecords.h"

#include "records/JsonFields.h"

namespace lms {

PublicPaymentMethods PublicPaymentMethods::fromJson(const Json &json)
{
    const JsonFields f(json, "PublicPaymentMethods");
    // The values are matched by position, so swapping the two booleans or the two texts would
    // compile and go unnoticed.
    return {f.boolean("zarinpal_enabled"), f.boolean("sheba_enabled"), f.text("sheba"), f.text("sheba_name")};
}

CouponQuote CouponQuote::fromJson(const Json &json)
{
    const JsonFields f(json, "CouponQuote");
    CouponQuote q;
    q.valid = f.boolean("valid");
    q.message = f.text("message");
    q.originalAmountToman = f.integer("original_amount_toman");
    q.discountToman = f.integer("discount_toman");
    q.payableToman = f.integer("payable_toman");
    f.checkText("code");
    f.checkText("title");
    return q;
}

PurchaseStart PurchaseStart::fromJson(const Json &json)
{
    const JsonFields f(json, "PurchaseStart");
    return {f.integer("purchase_id"), f.text("payment_url"), f.boolean("already_paid"), f.boolean("skipped_payment")};
}

ShebaReserveResult ShebaReserveResult::fromJson(const Json &json)
{
    const JsonFields f(json, "ShebaReserveResult");
    ShebaReserveResult r;
    r.purchaseId = f.integer("purchase_id");
    r.alreadyPaid = f.boolean("already_paid");
    r.amountToman = f.integer("amount_toman");
    // Without a status the reservation counts as still waiting for the transfer.
    r.reserveStatus = f.text("reserve_status", QStringLiteral("awaiting_transfer"));
    r.sheba = f.optionalText("sheba");
    r.shebaName = f.optionalText("sheba_name");
    r.message = f.text("message");
    return r;
}

PurchaseInstallment PurchaseInstallment::fromJson(const Json &json)
{
    const JsonFields f(json, "PurchaseInstallment");
    PurchaseInstallment i;
    i.id = f.integer("id");
    i.sequence = f.integer("sequence");
    i.amountToman = f.integer("amount_toman");
    // A missing status reads as pending, so the amount then counts towards the remaining sum of
    // the purchase.
    i.status = f.text("status", QStringLiteral("pending"));
    i.dueAt = f.optionalText("due_at");
    i.paidAt = f.optionalText("paid_at");
    i.extendedAt = f.optionalText("extended_at");
    i.refId = f.optionalText("ref_id");
    i.authority = f.optionalText("authority");
    i.isOverdue = f.boolean("is_overdue");
    i.canPay = f.boolean("can_pay");
    i.canExtend = f.boolean("can_extend");
    for (const char *key : {"student_name", "student_phone", "course_title", "purchase_status"}) {
        f.checkText(key);
    }
    return i;
}

PurchaseRecord PurchaseRecord::fromJson(const Json &json)
{
    const JsonFields f(json, "PurchaseRecord");
    PurchaseRecord p;
    p.id = f.integer("id");
    p.courseTitle = f.text("course_title");
    p.status = f.text("status", QStringLiteral("pending"));
    p.source = f.text("source", QStringLiteral("gateway"));
    p.reserveStatus = f.optionalText("reserve_status");
    p.amountToman = f.integer("amount_toman");
    p.couponCode = f.optionalText("coupon_code");
    p.refId = f.optionalText("ref_id");
    p.authority = f.optionalText("authority");
    p.paidAt = f.optionalText("paid_at");
    p.createdAt = f.optionalText("created_at");
    // One month is the value for a single payment; see isInstallmentPlan and planLabel.
    p.planMonths = f.integer("plan_months", 1);
    p.hasOverdue = f.boolean("has_overdue");
    // A non-array gives no instalments and elements that are not objects are skipped, but an
    // object with a wrongly typed text still fails the whole purchase.
    p.installments = f.lenientRecords<PurchaseInstallment>("installments");
    for (const char *key : {"user_name", "user_phone", "payment_method", "user_payment_info", "admin_payment_info",
                            "denied_reason", "note"}) {
        f.checkText(key);
    }

    qint64 paidSum = 0;
    qint64 pendingSum = 0;
    qint64 paidCount = 0;
    // Instalments of 300 paid and twice 200 pending give paidSum 300, pendingSum 400 and paidCount
    // 1. Any other status enters neither sum.
    for (const PurchaseInstallment &i : p.installments) {
        if (i.status == QLatin1String("paid")) {
            paidSum += i.amountToman;
            ++paidCount;
        } else if (i.status == QLatin1String("pending")) {
            pendingSum += i.amountToman;
        }
    }
    // A value from the server wins even when it is 0; the computed one stands in only for a
    // missing or null member. The next members follow the same rule.
    p.paidAmountToman = f.isAbsent("paid_amount_toman") ? paidSum : f.integer("paid_amount_toman");
    p.remainingAmountToman = f.isAbsent("remaining_amount_toman") ? pendingSum : f.integer("remaining_amount_toman");
    p.paidInstallments = f.isAbsent("paid_installments") ? paidCount : f.integer("paid_installments");
    // With no count from the server, the instalments are counted, and a purchase without any
    // counts as one payment.
    p.totalInstallments = f.isAbsent("total_installments") ? (p.installments.isEmpty() ? 1 : p.installments.size())
                                                           : f.integer("total_installments", 1);
    return p;
}

bool PurchaseRecord::isInstallmentPlan() const
{
    // One sign is enough. With planMonths 1, two instalments and no total from the server,
    // totalInstallments is 2 and this is a plan.
    return planMonths > 1 || totalInstallments > 1 || installments.size() >= 4;
}

QString PurchaseRecord::planLabel() const
{
    if (planMonths <= 1 && installments.size() < 4) {
        return QStringLiteral("پرداخت یکجا");
    }
    // Prefers the agreed months: planMonths 6 gives 6. With planMonths 1 and four instalments, the
    // list supplies the 4.
    const qint64 months = planMonths >= 2 ? planMonths : installments.size();
    return QString::number(months) + QStringLiteral(" قسط ماهانه");
}

// The order of the tests decides the wording. Partial and paid come first, then the state of a
// reservation, and only then failed and revoked, so a failed purchase with a denied reservation
// shows the denial.
QString PurchaseRecord::statusLabel() const
{
    const bool plan = isInstallmentPlan();
    if (status == QLatin1String("partial")) {
        if (!plan) {
            return QStringLiteral("اقساطی");
        }
        // With 2 of 6 instalments paid, the label carries both numbers.
        return QStringLiteral("اقساطی · ") + QString::number(paidInstallments) + QStringLiteral(" از ")
            + QString::number(totalInstallments) + QStringLiteral(" پرداخت‌شده");
    }
    if (status == QLatin1String("paid")) {
        if (plan) {
            return QStringLiteral("تسویه کامل اقساط");
        }
        return isShebaReserve() ? QStringLiteral("شبا تأیید شد") : QStringLiteral("پرداخت‌شده");
    }
    // A reserve status other than the four below falls through to the general tests.
    if (isShebaReserve() && reserveStatus) {
        if (*reserveStatus == QLatin1String("awaiting_transfer")) {
            return QStringLiteral("منتظر واریز شبا");
        }
        if (*reserveStatus == QLatin1String("awaiting_review")) {
            return QStringLiteral("منتظر تأیید شبا");
        }
        if (*reserveStatus == QLatin1String("accepted")) {
            return QStringLiteral("شبا تأیید شد");
        }
        if (*reserveStatus == QLatin1String("denied")) {
            return QStringLiteral("شبا رد شد");
        }
    }
    if (status == QLatin1String("failed")) {
        return QStringLiteral("ناموفق");
    }
    if (status == QLatin1String("revoked")) {
        return QStringLiteral("باطل‌شده");
    }
    // Reservations are left out, so one that got this far shows the general waiting label even
    // when it has a plan.
    if (plan && !isShebaReserve()) {
        return QStringLiteral("در انتظار پرداخت قسط");
    }
    // Also the answer for a status that none of the tests knows.
    return QStringLiteral("در انتظار");
}

} // namespace lms
