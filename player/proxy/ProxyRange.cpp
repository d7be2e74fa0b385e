/*
 * Turns a range header and the media length into the inclusive span to serve. findRange looks for
 * a usable prefix and reads its numbers through readNumber, which advances a shared position.
 * resolveProxyRange then fills in a missing end, applies both limits and decides whether anything
 * is left to send.
 */
#include "ProxyRange.h"

#include <algorithm>
#include <limits>

namespace lms {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads ASCII digits from `at`, saturating at the largest 64-bit value.
qint64 readNumber(const QByteArray &text, qsizetype &at)
{
    qint64 value = 0;
    while (at < text.size() && isDigit(text[at])) {
        const qint64 digit = text[at] - '0';
        // Tested before multiplying, so the sum cannot overflow; once at kMax the value stays
        // there while the remaining digits are still consumed.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        ++at;
    }
    return value;
}

struct RangeMatch {
    qint64 first = 0;
    std::optional<qint64> last;
};

std::optional<RangeMatch> findRange(const QByteArray &header)
{
    static const QByteArray prefix = "bytes=";
    // A malformed candidate only moves the search on: "bytes=x,bytes=5-" yields first 5 and no
    // last.
    for (qsizetype from = header.indexOf(prefix); from >= 0; from = header.indexOf(prefix, from + 1)) {
        qsizetype at = from + prefix.size();
        if (at >= header.size() || !isDigit(header[at])) {
            continue;
        }
        RangeMatch match;
        match.first = readNumber(header, at);
        if (at >= header.size() || header[at] != '-') {
            continue;
        }
        ++at;
        if (at < header.size() && isDigit(header[at])) {
            match.last = readNumber(header, at);
        }
        return match;
    }
    return std::nullopt;
}

} // namespace

ProxyRange resolveProxyRange(const std::optional<QByteArray> &rangeHeader, qint64 mediaLength)
{
    std::optional<RangeMatch> match;
    if (rangeHeader) {
        match = findRange(*rangeHeader);
    }
    ProxyRange range;
    range.first = match ? match->first : 0;
    const qint64 lastAllowed = mediaLength - 1;
    // Compared by subtraction because adding the span to a saturated first would overflow.
    const qint64 spanEnd = range.first > kMax - (kLargestProxySpan - 1) ? kMax : range.first + kLargestProxySpan - 1;
    const qint64 cap = std::min(lastAllowed, spanEnd);
    range.last = match && match->last ? *match->last : cap;
    range.last = std::min(range.last, lastAllowed);
    // Both ends count, so "bytes=0-2621440" is one byte too long and ends at 2621439; a reversed
    // range skips this and stays unsatisfiable.
    if (range.last >= range.first && range.last - range.first >= kLargestProxySpan) {
        range.last = cap;
    }
    // A zero mediaLength makes last -1, which fails here.
    range.satisfiable = range.last >= range.first && range.first >= 0 && range.first < mediaLength;
    return range;
}

} // namespace lms
