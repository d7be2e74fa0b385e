#pragma once

#include "AppExport.h"
#include "records/PurchaseRecords.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lms {

// Where a purchase or an instalment stands, read once from the server's word; every text and
// colour is made from this, never compared back.
enum class PaymentStatus {
    Pending,
    Paid,
    // The first instalment of a plan is paid: the course opens.
    Partial,
    Failed,
    // A bank transfer was reported and waits for the administrator.
    AwaitingReview,
};

LMS_APP_EXPORT PaymentStatus paymentStatusFromWire(QStringView status);
// The course is open to the student: paid, or its first instalment paid.
[[nodiscard]] constexpr bool opensCourse(PaymentStatus status)
{
    return status == PaymentStatus::Paid || status == PaymentStatus::Partial;
}

// The methods a payment may use now. Until the server's answer is known the gateway stays
// offered and the bank transfer does not.
struct OfferedMethods {
    bool gateway = true;
    bool transfer = false;
};
LMS_APP_EXPORT OfferedMethods offeredMethods(const std::optional<PublicPaymentMethods> &methods);

} // namespace lms
