/*
 * Maps the server's status words and method switches to the client's own types.
 */
#include "payments/PaymentStatus.h"

namespace lms {

PaymentStatus paymentStatusFromWire(QStringView status)
{
    if (status == u"paid") {
        return PaymentStatus::Paid;
    }
    if (status == u"partial") {
        return PaymentStatus::Partial;
    }
    if (status == u"failed") {
        return PaymentStatus::Failed;
    }
    if (status == u"awaiting_review") {
        return PaymentStatus::AwaitingReview;
    }
    // Matching is exact, so an unknown word, or `PAID` in capitals, counts as Pending.
    return PaymentStatus::Pending;
}

OfferedMethods offeredMethods(const std::optional<PublicPaymentMethods> &methods)
{
    if (!methods) {
        // Keeps the member defaults: gateway on, transfer off.
        return {};
    }
    return {methods->zarinpalEnabled, methods->shebaEnabled};
}

} // namespace lms
