#include "stats/StatsChart.h"

#include <algorithm>

namespace lms {

namespace {

double scaleOf(const QList<qint64> &seconds)
{
    qint64 largest = 1;
    for (const qint64 value : seconds) {
        largest = std::max(largest, value);
    }
    return static_cast<double>(largest);
}

} // namespace

QList<double> StatsChart::dayFractions(const QList<qint64> &seconds)
{
    const double scale = scaleOf(seconds);
    QList<double> out;
    out.reserve(seconds.size());
    for (const qint64 value : seconds) {
        out.append(value <= 0 ? kDayStub : std::clamp(static_cast<double>(value) / scale, kDayStub, 1.0));
    }
    return out;
}

QList<double> StatsChart::courseFractions(const QList<qint64> &seconds)
{
    const double scale = scaleOf(seconds);
    QList<double> out;
    out.reserve(seconds.size());
    for (const qint64 value : seconds) {
        out.append(std::clamp(static_cast<double>(value) / scale, 0.0, 1.0));
    }
    return out;
}

} // namespace lms
