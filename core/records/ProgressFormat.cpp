/*
 * Computes progress percentages and resume points in whole numbers and builds the Persian labels
 * for them. The labels print a percentage as given; limiting it is left to coursePercent and
 * lessonPercent.
 */
#include "records/ProgressFormat.h"

#include <algorithm>
#include <cmath>

namespace lms::ProgressFormat {

namespace {

int roundedPercent(double part, double whole)
{
    // Divides as doubles, so callers must rule out a zero whole first. 2 of 3 is 66.67 and gives
    // 67.
    return static_cast<int>(std::lround(part / whole * 100.0));
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

int coursePercent(qint64 total, qint64 done)
{
    if (total <= 0) {
        return 0;
    }
    return std::clamp(roundedPercent(static_cast<double>(done), static_cast<double>(total)), 0, 100);
}

int lessonPercent(qint64 duration, bool completed, qint64 position)
{
    if (completed) {
        return 100;
    }
    if (duration > 0 && position > 0) {
        // Position 599 of 600 rounds to 100, and the clamp brings it down to 99.
        return std::clamp(roundedPercent(static_cast<double>(position), static_cast<double>(duration)), 0, 99);
    }
    return 0;
}

qint64 effectiveResumeSeconds(qint64 duration, bool completed, qint64 position)
{
    // With a duration of 100, position 91 resumes and 92 starts over. An unknown duration (0)
    // skips the end test.
    if (completed || position < 5 || (duration > 0 && position >= duration - 8)) {
        return 0;
    }
    return position;
}

QString percentLabel(qint64 percent)
{
    return QString::number(percent) + QStringLiteral("٪");
}

QString courseProgressLine(qint64 completed, qint64 total, qint64 percent)
{
    const qint64 t = std::max<qint64>(total, 0);
    // The total is raised to 0 first, since clamp needs its lower bound not above the upper. 7 of
    // 5 shows as 5 of 5.
    const qint64 c = std::clamp<qint64>(completed, 0, t);
    return QString::number(percent) + QStringLiteral("٪ · ") + QString::number(c) + QStringLiteral(" از ")
        + QString::number(t) + QStringLiteral(" جلسه");
}

QString continueFrom(qint64 seconds)
{
    if (seconds > 59) {
        return QStringLiteral("ادامه از دقیقه ") + QString::number(seconds / 60);
    }
    return QStringLiteral("ادامه از 0:") + twoDigits(std::clamp<qint64>(seconds, 0, 59));
}

QString clock(qint64 seconds)
{
    const qint64 s = std::max<qint64>(seconds, 0);
    // 3725 seconds give "62:05".
    return QString::number(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
}

} // namespace lms::ProgressFormat
