#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace lms {

// The span of the stream one engine request is answered with.
struct ProxyRange {
    qint64 first = 0;
    qint64 last = 0;
    // False when the answer is 416: the span is empty or starts at or past the end.
    bool satisfiable = false;

    bool operator==(const ProxyRange &) const = default;
};

// The largest span answered per request: 2.5 MiB.
inline constexpr qint64 kLargestProxySpan = 2'621'440;

// Reads the first "bytes=<first>-<last?>" anywhere in the request's range header (a suffix range
// or no header serves from byte 0) and cuts the span to the stream and to 2.5 MiB. Numbers too
// large to hold saturate, so they fall past the end rather than wrapping.
ProxyRange resolveProxyRange(const std::optional<QByteArray> &rangeHeader, qint64 mediaLength);

} // namespace lms
