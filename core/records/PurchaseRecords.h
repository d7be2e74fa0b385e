/*
 * Plain value records for what the server answers about buying a course: payment methods, a coupon
 * quote, a started payment, a bank-transfer reservation, and purchases with their instalments.
 * Each record is built by its static fromJson, and the member initialisers give the values of a
 * record nothing has been read into. Amounts are whole numbers, and dates stay text. Optional
 * members keep "absent" apart from an empty text.
 */
#pragma once

#include "text/JsonValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace lms {

struct PublicPaymentMethods {
    bool zarinpalEnabled = false;
    bool shebaEnabled = false;
    QString sheba;
    QString shebaName;

    static PublicPaymentMethods fromJson(const Json &json);
};

struct CouponQuote {
    bool valid = false;
    QString message;
    qint64 originalAmountToman = 0;
    qint64 discountToman = 0;
    qint64 payableToman = 0;

    static CouponQuote fromJson(const Json &json);
};

// The answer of starting a payment or paying an instalment.
struct PurchaseStart {
    qint64 purchaseId = 0;
    QString paymentUrl;
    bool alreadyPaid = false;
    // Completed without payment, for instance fully discounted.
    bool skippedPayment = false;

    static PurchaseStart fromJson(const Json &json);
};

// The answer of reserving a bank-transfer purchase.
struct ShebaReserveResult {
    qint64 purchaseId = 0;
    bool alreadyPaid = false;
    qint64 amountToman = 0;
    // A default-built result already reads as waiting for the transfer, so an empty status never
    // has to be handled for it.
    QString reserveStatus = QStringLiteral("awaiting_transfer");
    std::optional<QString> sheba;
    std::optional<QString> shebaName;
    QString message;

    static ShebaReserveResult fromJson(const Json &json);
};

struct PurchaseInstallment {
    qint64 id = 0;
    qint64 sequence = 0;
    qint64 amountToman = 0;
    QString status = QStringLiteral("pending");
    std::optional<QString> dueAt;
    std::optional<QString> paidAt;
    std::optional<QString> extendedAt;
    std::optional<QString> refId;
    std::optional<QString> authority;
    bool isOverdue = false;
    bool canPay = false;
    bool canExtend = false;

    static PurchaseInstallment fromJson(const Json &json);
};

struct PurchaseRecord {
    qint64 id = 0;
    QString courseTitle;
    QString status = QStringLiteral("pending");
    QString source = QStringLiteral("gateway");
    std::optional<QString> reserveStatus;
    qint64 amountToman = 0;
    qint64 paidAmountToman = 0;
    qint64 remainingAmountToman = 0;
    qint64 paidInstallments = 0;
    // Starts at 1 like planMonths, while paidInstallments starts at 0: an unfilled record counts
    // as one payment that is still open.
    qint64 totalInstallments = 1;
    std::optional<QString> couponCode;
    std::optional<QString> refId;
    std::optional<QString> authority;
    std::optional<QString> paidAt;
    std::optional<QString> createdAt;
    qint64 planMonths = 1;
    bool hasOverdue = false;
    // The paid and total counts are stored on their own and not computed from this list, so an
    // empty list does not imply a total of zero.
    QList<PurchaseInstallment> installments;

    static PurchaseRecord fromJson(const Json &json);

    // Decided by source alone, with an exact, case-sensitive match; reserveStatus may be empty or
    // set without changing the result. The default source "gateway" gives false.
    [[nodiscard]] bool isShebaReserve() const { return source == QLatin1String("sheba_reserve"); }
    [[nodiscard]] bool isInstallmentPlan() const;
    [[nodiscard]] QString planLabel() const;
    [[nodiscard]] QString statusLabel() const;
};

} // namespace lms
