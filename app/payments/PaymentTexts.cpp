/*
 * Turns purchase and instalment records into the Persian texts and the colours that present them.
 * The functions keep no state: each builds its answer from its arguments and the constants below.
 * An empty string or list means that the record gives nothing to show for that line. Status words
 * are mostly read through paymentStatusFromWire, so an unknown word is presented like a pending
 * payment.
 */
#include "payments/PaymentTexts.h"

#include "formats/JalaliFormat.h"
#include "formats/TomanFormat.h"
#include "payments/PaymentStatus.h"

namespace lms::PaymentTexts {

namespace {

// Joins the parts of most lines, but paidLine has the same dot typed inside its sentence and does
// not follow a change here.
const QString kSeparator = QStringLiteral(" · ");
const QString kGreen = QStringLiteral("#22C55E");
const QString kAmber = QStringLiteral("#F59E0B");
const QString kRed = QStringLiteral("#EF4444");
const QString kGrey = QStringLiteral("#6B7280");

// Treats a missing value and an empty one alike. The callers dereference the optional only after
// this has answered true.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

bool isPaid(const PurchaseInstallment &installment)
{
    return paymentStatusFromWire(installment.status) == PaymentStatus::Paid;
}

bool underReview(const PurchaseInstallment &installment)
{
    return paymentStatusFromWire(installment.status) == PaymentStatus::AwaitingReview;
}

} // namespace

QString loadingText()
{
    return QStringLiteral("در حال بارگذاری…");
}

QString emptyText()
{
    return QStringLiteral("هنوز پرداختی ثبت نشده است.");
}

QString waitingForGatewayText()
{
    return QStringLiteral(
        "در انتظار تأیید پرداخت… پس از بازگشت از درگاه، همین صفحه به‌روز می‌شود.");
}

QString introText()
{
    return QStringLiteral(
        "خریدها، اقساط، سررسید و پرداخت از همین‌جا. هر قسط را می‌توانید با درگاه یا شبا بپردازید.");
}

QString overdueWarning()
{
    return QStringLiteral("قسط سررسیدشده دارید؛ دسترسی به دوره تا تسویه قفل است.");
}

QString noMethodText()
{
    return QStringLiteral("روش پرداختی فعال نیست.");
}

QString awaitingReviewNote()
{
    return QStringLiteral("اطلاعات واریز شبا ثبت شده و منتظر تأیید مدیر است.");
}

QString shebaExplanation()
{
    return QStringLiteral("مبلغ همین قسط را به شبا واریز کنید، سپس شماره پیگیری یا جزئیات واریز را ثبت کنید. پس از "
                          "تأیید مدیر، قسط به‌عنوان پرداخت‌شده ثبت می‌شود.");
}

QString shebaDetailsLabel()
{
    return QStringLiteral("شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید");
}

// The number in the sentence is taken from kMinShebaDetails, so the text follows that constant.
QString shebaDetailsTooShort()
{
    return QStringLiteral("اطلاعات واریز باید حداقل %1 کاراکتر باشد (شماره پیگیری، زمان یا توضیح کوتاه).")
        .arg(kMinShebaDetails);
}

QString refreshLabel()
{
    return QStringLiteral("به‌روزرسانی");
}

QString refreshAccessibleName()
{
    return QStringLiteral("به‌روزرسانی فهرست خریدها و اقساط");
}

QString toman(qint64 amount)
{
    return TomanFormat::labeled(amount);
}

QString sourceLabel(const QString &source)
{
    if (source == QLatin1String("gift")) {
        return QStringLiteral("هدیه");
    }
    if (source == QLatin1String("manual")) {
        return QStringLiteral("دستی");
    }
    if (source == QLatin1String("coupon")) {
        return QStringLiteral("کد تخفیف");
    }
    if (source == QLatin1String("sheba_reserve")) {
        return QStringLiteral("شبا");
    }
    // Any other source, an unknown word included, is labelled as a gateway purchase.
    return QStringLiteral("درگاه");
}

QString statusColor(const QString &status)
{
    switch (paymentStatusFromWire(status)) {
    case PaymentStatus::Paid:
        return kGreen;
    case PaymentStatus::Failed:
        return kRed;
    default:
        // Pending, Partial and AwaitingReview share amber, so a plan with only its first
        // instalment paid is not yet green.
        return kAmber;
    }
}

QString infoLine(const PurchaseRecord &purchase)
{
    // The amount, plan and source are there for every purchase; the coupon code is a fourth part
    // only when there is one.
    QStringList parts{QStringLiteral("مبلغ کل: ") + toman(purchase.amountToman), purchase.planLabel(),
                      sourceLabel(purchase.source)};
    if (present(purchase.couponCode)) {
        parts << QStringLiteral("کد: ") + *purchase.couponCode;
    }
    return parts.join(kSeparator);
}

bool showsPaidLine(const PurchaseRecord &purchase)
{
    // Either condition is enough: a two-month plan shows the line whatever its rows, while a
    // purchase with planMonths 1 needs at least four instalments.
    return purchase.planMonths >= 2 || purchase.installments.size() > 3;
}

QString paidLine(const PurchaseRecord &purchase)
{
    // The first call fills %1 and %2 together; each later call fills the lowest marker left. With
    // 2 of 4 instalments paid, 2 goes to %3 and then 4 to %4, so the order of the calls matters.
    return QStringLiteral("پرداخت‌شده: %1 · باقی‌مانده: %2 · %3 از %4 قسط")
        .arg(toman(purchase.paidAmountToman), toman(purchase.remainingAmountToman))
        .arg(purchase.paidInstallments)
        .arg(purchase.totalInstallments);
}

QStringList detailLines(const PurchaseRecord &purchase)
{
    QStringList lines;
    // The purchase date alone does not open the details: without a payment date, reference or
    // authority the list stays empty even when createdAt is set.
    if (!present(purchase.paidAt) && !present(purchase.refId) && !present(purchase.authority)) {
        return lines;
    }
    if (present(purchase.createdAt)) {
        lines << QStringLiteral("تاریخ خرید: ") + JalaliFormat::fromIso(purchase.createdAt);
    }
    if (present(purchase.paidAt)) {
        lines << QStringLiteral("آخرین پرداخت: ") + JalaliFormat::fromIso(purchase.paidAt);
    }
    if (present(purchase.refId)) {
        lines << QStringLiteral("کد پیگیری زرین‌پال: ") + *purchase.refId;
    }
    if (present(purchase.authority)) {
        lines << QStringLiteral("Authority: ") + *purchase.authority;
    }
    return lines;
}

QString noInstallmentsNote(const PurchaseRecord &purchase)
{
    // The note is for a plan of two months or more that carries no instalment rows, such as
    // planMonths 3 with an empty list.
    if (!purchase.installments.isEmpty() || purchase.planMonths < 2) {
        return {};
    }
    return QStringLiteral(
        "زمان خرید، سیستم اقساط فعال نبود؛ این خرید به‌صورت یکجا ثبت شده است.");
}

QString installmentTitle(const PurchaseInstallment &installment)
{
    return QStringLiteral("قسط %1").arg(installment.sequence) + kSeparator + toman(installment.amountToman);
}

// The first match wins, so the order is a ranking: a paid instalment reads as paid even if
// isOverdue is still set, and a failed or reviewed one does not read as overdue.
QString installmentStateWord(const PurchaseInstallment &installment)
{
    if (isPaid(installment)) {
        return QStringLiteral("پرداخت‌شده");
    }
    if (installment.status == QLatin1String("failed")) {
        return QStringLiteral("ناموفق");
    }
    if (underReview(installment)) {
        return QStringLiteral("منتظر تأیید شبا");
    }
    if (installment.isOverdue) {
        return QStringLiteral("سررسید گذشته");
    }
    return QStringLiteral("در انتظار");
}

QString installmentStateColor(const PurchaseInstallment &installment)
{
    if (isPaid(installment)) {
        return kGreen;
    }
    if (underReview(installment)) {
        return kAmber;
    }
    // A failed instalment has no colour of its own: it is red once overdue and grey before that,
    // like a pending one.
    return installment.isOverdue ? kRed : kGrey;
}

QString dueLine(const PurchaseInstallment &installment)
{
    if (!present(installment.dueAt)) {
        return {};
    }
    QString line = QStringLiteral("سررسید: ") + JalaliFormat::fromIso(installment.dueAt, true);
    // An instalment that is payable and overdue gets only its date, since "payable from now" would
    // hide that the date has passed.
    if (installment.canPay && !installment.isOverdue) {
        line += kSeparator + QStringLiteral("قابل پرداخت از حالا");
    }
    return line;
}

// The reference is appended to the payment date and never stands alone: without paidAt the line is
// empty even if refId is set.
QString installmentPaidLine(const PurchaseInstallment &installment)
{
    if (!present(installment.paidAt)) {
        return {};
    }
    QString line = QStringLiteral("پرداخت: ") + JalaliFormat::fromIso(installment.paidAt);
    if (present(installment.refId)) {
        line += kSeparator + QStringLiteral("پیگیری: ") + *installment.refId;
    }
    return line;
}

QString installmentAuthorityLine(const PurchaseInstallment &installment)
{
    // An authority on an instalment that is not paid yet is held back.
    if (!present(installment.authority) || !isPaid(installment)) {
        return {};
    }
    return QStringLiteral("Authority: ") + *installment.authority;
}

QString extendedLine(const PurchaseInstallment &installment)
{
    // Only the presence of extendedAt counts; its date is not shown. The 5 days are also typed
    // into extendButtonLabel and extendAccessibleName, so the three texts must change together.
    return present(installment.extendedAt) ? QStringLiteral("مهلت 5 روزه استفاده شده") : QString();
}

bool awaitingReview(const PurchaseRecord &purchase, const PurchaseInstallment &installment)
{
    // A transfer can be recorded on the instalment itself or on the purchase as a whole. The
    // purchase's reserveStatus names no instalment, so it is applied only to those with canPay: if
    // instalment 2 is payable and 3 is not, only 2 counts as waiting. The null test must stay
    // ahead of the dereference.
    return underReview(installment)
        || (installment.canPay && purchase.reserveStatus
            && paymentStatusFromWire(*purchase.reserveStatus) == PaymentStatus::AwaitingReview);
}

QString gatewayButtonLabel(const PurchaseInstallment &installment)
{
    return QStringLiteral("پرداخت قسط با درگاه") + kSeparator + toman(installment.amountToman);
}

QString shebaButtonLabel(const PurchaseInstallment &installment)
{
    return QStringLiteral("پرداخت قسط با شبا") + kSeparator + toman(installment.amountToman);
}

QString extendButtonLabel()
{
    return QStringLiteral("5 روز مهلت");
}

QString gatewayAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment)
{
    // All three values go in with one call, so a course title that itself contains `%3` stays as
    // written; chained calls would replace it. That overload takes strings, hence the conversion
    // of the sequence number.
    return QStringLiteral("پرداخت قسط %1 دوره %2 با درگاه، %3")
        .arg(QString::number(installment.sequence), purchase.courseTitle, toman(installment.amountToman));
}

QString shebaAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment)
{
    return QStringLiteral("پرداخت قسط %1 دوره %2 با شبا، %3")
        .arg(QString::number(installment.sequence), purchase.courseTitle, toman(installment.amountToman));
}

QString extendAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment)
{
    return QStringLiteral("5 روز مهلت برای قسط %1 دوره %2")
        .arg(QString::number(installment.sequence), purchase.courseTitle);
}

} // namespace lms::PaymentTexts
