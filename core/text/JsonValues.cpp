/*
 * Turns loosely typed JSON values into integers, booleans and text without failing on an
 * unexpected type. Both integer readers try numberValue first and differ only in how they treat
 * everything else, which they take through jsonText.
 */
#include "text/JsonValues.h"

#include "text/AsciiDigits.h"

#include <cmath>
#include <limits>

namespace lms {

namespace {

qint64 truncateTowardZero(double value)
{
    // JSON cannot carry NaN or infinities; saturate the finite values beyond 64 bits.
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this constant rounds up to 2^63, one past the largest qint64. The comparison
    // therefore includes equality, because casting 2^63 itself would be undefined.
    constexpr double kMax = 9223372036854775807.0;
    if (value >= kMax) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -kMax) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(std::trunc(value));
}

std::optional<qint64> numberValue(const Json &value)
{
    // Tested before is_number_integer, which is also true for unsigned values; a value above the
    // signed maximum is clamped here instead of wrapping to a negative one.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::numeric_limits<qint64>::max();
        }
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return truncateTowardZero(value.get<double>());
    }
    return std::nullopt;
}

} // namespace

QString jsonText(const Json &value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

qint64 jsonInt(const Json &value, qint64 fallback)
{
    if (const auto number = numberValue(value)) {
        return *number;
    }
    return AsciiDigits::parseInt(jsonText(value)).value_or(fallback);
}

bool jsonBool(const Json &value, bool fallback)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // Numbers other than 1 and 0 are not taken as true: 2 gives the fallback.
        const double number = value.get<double>();
        if (number == 1.0) {
            return true;
        }
        if (number == 0.0) {
            return false;
        }
        return fallback;
    }
    if (value.is_string()) {
        // The match is exact, so "TRUE" or " 1" gives the fallback.
        const auto &text = value.get_ref<const std::string &>();
        if (text == "1" || text == "true") {
            return true;
        }
        if (text == "0" || text == "false") {
            return false;
        }
    }
    return fallback;
}

qint64 jsonStrictInt(const Json &value)
{
    if (const auto number = numberValue(value)) {
        return *number;
    }
    // Null and booleans arrive as words such as "null" and fail the digit test below, giving 0.
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    // Only an optional sign and ASCII digits: toLongLong alone would also take "0x1f" or blanks.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool sign = i == 0 && (c == u'-' || c == u'+');
        if (!sign && (c < u'0' || c > u'9')) {
            return 0;
        }
    }
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    // A lone sign passes the loop but fails here, as does a number beyond 64 bits; both give 0.
    return ok ? parsed : 0;
}

} // namespace lms
