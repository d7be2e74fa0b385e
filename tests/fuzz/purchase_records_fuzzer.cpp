// libFuzzer target for the purchase records: payment methods, coupon quotes, purchase starts,
// bank-transfer reservations, purchases and their instalments.
#include "RecordFuzzing.h"
#include "records/PurchaseRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lms;
    const std::optional<Json> json = fuzzing::parseAnswer(data, size);
    if (!json) {
        return 0;
    }
    fuzzing::decodeEveryWay<PublicPaymentMethods>(*json);
    fuzzing::decodeEveryWay<CouponQuote>(*json);
    fuzzing::decodeEveryWay<PurchaseStart>(*json);
    fuzzing::decodeEveryWay<ShebaReserveResult>(*json);
    fuzzing::decodeEveryWay<PurchaseInstallment>(*json);
    fuzzing::decodeEveryWay<PurchaseRecord>(*json);
    return 0;
}
