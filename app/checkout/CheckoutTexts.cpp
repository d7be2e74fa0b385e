/*
 * Turns amounts, plan lengths and payment states into the Persian texts of the checkout. The
 * functions keep no state, and the plan texts treat a plan of one month or less as a single
 * payment. splitAmounts is the base of the instalment figures on the button and the plan tiles,
 * and transferAmount divides the same way, so all three name the same first instalment.
 */
#include "checkout/CheckoutTexts.h"

#include "formats/TomanFormat.h"

#include <algorithm>

namespace lms::CheckoutTexts {

QList<qint64> splitAmounts(qint64 amount, qint64 parts)
{
    // Keeps 0 away from the division below and from last() on an empty list.
    if (parts <= 1) {
        return {amount};
    }
    const qint64 each = amount / parts;
    QList<qint64> out(parts, each);
    // The rounding loss goes to the last part: 1,000,000 in 3 parts gives 333,333, 333,333 and
    // 333,334. An amount of 2 in 3 parts gives 0, 0 and 2.
    out.last() += amount - each * parts;
    return out;
}

qint64 effectivePlan(qint64 months, bool allowFour)
{
    // Tested before the clamp: four instalments without permission fall back to a single payment,
    // not to three instalments. The clamp then lifts 0 and negative numbers to 1.
    if (months == 4 && !allowFour) {
        return 1;
    }
    return std::clamp<qint64>(months, 1, 4);
}

QString buyLabel(const QString &label, qint64 amount, qint64 months)
{
    if (months <= 1) {
        return label;
    }
    // Shows the first part, which carries no remainder: 1,000,000 over 3 months reads 333,333.
    return QStringLiteral("پرداخت قسط اول · ") + TomanFormat::grouped(splitAmounts(amount, months).first())
        + QStringLiteral(" تومان");
}

QString planTileLabel(qint64 months)
{
    switch (months) {
    case 2:
        return QStringLiteral("2 قسط");
    case 3:
        return QStringLiteral("3 قسط");
    case 4:
        return QStringLiteral("4 قسط");
    // Any number without its own tile name reads as a single payment.
    default:
        return QStringLiteral("یکجا");
    }
}

QString planTileAmount(qint64 amount, qint64 months)
{
    if (months <= 1) {
        return TomanFormat::grouped(amount) + QStringLiteral(" ت");
    }
    return TomanFormat::grouped(splitAmounts(amount, months).first()) + QStringLiteral(" ت/قسط");
}

QString scheduleHeading(qint64 months)
{
    return QStringLiteral("زمان‌بندی %1 قسط").arg(months);
}

QString scheduleDueLabel(qint64 position)
{
    // The position doubles as the month number: row 1 is due now, row 2 in month 2.
    return position <= 1 ? QStringLiteral("الان") : QStringLiteral("ماه %1").arg(position);
}

qint64 transferAmount(std::optional<qint64> reserved, qint64 payable, qint64 months)
{
    // A reservation wins over the current price and plan, so a later change of either does not
    // alter the amount to transfer.
    if (reserved) {
        return *reserved;
    }
    // Whole-number division equals the first part of splitAmounts: 1,000,000 over 3 gives 333,333.
    // The months > 1 test also prevents a division by zero.
    return months > 1 ? payable / months : payable;
}

QString transferAmountLine(qint64 amount, qint64 months)
{
    if (months <= 1) {
        return QStringLiteral("مبلغ قابل واریز: %1 تومان").arg(TomanFormat::grouped(amount));
    }
    // One digit set in one line: the plan and the amount are both written in Latin digits.
    return QStringLiteral("مبلغ قابل واریز الان (قسط 1 از %1): %2 تومان").arg(months).arg(TomanFormat::grouped(amount));
}

QString transferExplanation(qint64 months)
{
    if (months <= 1) {
        return QStringLiteral("پس از واریز یکجای مبلغ به شبا، اطلاعات واریز را ثبت کنید تا مدیر تأیید کند.");
    }
    return QStringLiteral(
        "برای پرداخت اقساطی، ابتدا فقط مبلغ قسط اول را به شبا واریز کنید. اقساط بعدی را از بخش "
        "«پرداخت‌ها» می‌توانید با درگاه یا دوباره با شبا بپردازید.");
}

QString noticeText(const CheckoutNotice &notice)
{
    switch (notice.status) {
    case PaymentStatus::Paid:
    case PaymentStatus::Partial:
        return QStringLiteral("پرداخت‌شده");
    case PaymentStatus::Failed:
        return QStringLiteral("پرداخت ناموفق");
    case PaymentStatus::AwaitingReview:
        return QStringLiteral("اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید.");
    case PaymentStatus::Pending:
        // Only Pending leaves the switch, so a server message or an open gateway never replaces
        // the text of a settled or reviewed payment.
        break;
    }
    // The server's sentence comes before the two general waiting texts.
    if (!notice.serverMessage.isEmpty()) {
        return notice.serverMessage;
    }
    return notice.awaitingGateway ? QStringLiteral("در انتظار تأیید پرداخت…") : QStringLiteral("در انتظار پرداخت");
}

QString noticeTone(const CheckoutNotice &notice)
{
    if (opensCourse(notice.status)) {
        return QStringLiteral("paid");
    }
    return notice.status == PaymentStatus::Failed ? QStringLiteral("failed") : QStringLiteral("pending");
}

} // namespace lms::CheckoutTexts
