/*
 * Picks the unit by size: 59 stays in seconds, 90 becomes 2 minutes and 5400 becomes 1.5 hours.
 */
#include "formats/WatchDuration.h"

#include <cmath>

namespace lms {

QString formatWatchDuration(qint64 seconds)
{
    if (seconds < 60) {
        return QString::number(seconds) + QStringLiteral(" ثانیه");
    }
    // Rounding can reach 60 here, as with 3599.
    if (seconds < 3600) {
        // std::lround takes halves away from zero.
        return QString::number(std::lround(static_cast<double>(seconds) / 60.0)) + QStringLiteral(" دقیقه");
    }
    return QString::number(static_cast<double>(seconds) / 3600.0, 'f', 1) + QStringLiteral(" ساعت");
}

} // namespace lms
