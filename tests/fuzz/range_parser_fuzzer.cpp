// libFuzzer target for the stream proxy's Range rule: whatever the engine sends, the answered
// span lies inside the stream, is at most 2.5 MiB, and an unsatisfiable span is flagged.
#include "ProxyRange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(qint64)) {
        return 0;
    }
    qint64 length = 0;
    std::memcpy(&length, data, sizeof(length));
    length = length < 0 ? -(length % 1'000'000'000'000) : length % 1'000'000'000'000;
    const QByteArray header(reinterpret_cast<const char *>(data + sizeof(length)),
                            static_cast<qsizetype>(size - sizeof(length)));
    for (const std::optional<QByteArray> &value : {std::optional<QByteArray>(header), std::optional<QByteArray>()}) {
        const lms::ProxyRange range = lms::resolveProxyRange(value, length);
        if (range.satisfiable) {
            if (range.first < 0 || range.last < range.first || range.last >= length
                || range.last - range.first + 1 > lms::kLargestProxySpan) {
                std::abort();
            }
        }
    }
    return 0;
}
