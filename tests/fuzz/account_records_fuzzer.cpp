// libFuzzer target for the account records; a decoded account also writes itself back to an
// equal record, since that copy is what a start without the server reads.
#include "RecordFuzzing.h"
#include "records/AccountRecords.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lms;
    const std::optional<Json> json = fuzzing::parseAnswer(data, size);
    if (!json) {
        return 0;
    }
    fuzzing::expectDecodedOrRefused([&] {
        const UserAccount user = UserAccount::fromJson(*json);
        if (!(UserAccount::fromJson(user.toJson()) == user)) {
            std::abort();
        }
    });
    fuzzing::decodeEveryWay<UserAccount>(*json);
    fuzzing::decodeEveryWay<LoginResult>(*json);
    fuzzing::decodeEveryWay<ContactInfo>(*json);
    return 0;
}
