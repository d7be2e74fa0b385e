/*
 * Builds the texts the player shows: clock times, speed labels and the resume question. Time
 * layouts depend on the media's duration, so position and total share one format.
 */
#include "PlayerFormat.h"

#include "records/ProgressFormat.h"

#include <cmath>

namespace lms::PlayerFormat {

namespace {

// Pads to at least two digits and doesn't cut longer numbers: 5 gives 05, 125 stays 125.
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The duration picks the layout, so it doesn't change during playback. 3725 s in a two-hour video
// reads 01:02:05. Negative times show as zero.
QString controlTime(std::chrono::milliseconds time, std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const qint64 total = std::max<qint64>(0, duration_cast<seconds>(time).count());
    const qint64 seconds = total % 60;
    // Exactly one hour still uses this form and reads 60:00, as the minutes aren't wrapped here.
    if (duration <= hours{1}) {
        return twoDigits(total / 60) + QLatin1Char(':') + twoDigits(seconds);
    }
    const qint64 minutes = total / 60 % 60;
    if (duration <= hours{24}) {
        return twoDigits(total / 3600) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    }
    // Over a day, a three-digit day count leads: 90061 s reads 001:01:01:01.
    return QStringLiteral("%1").arg(total / 86400, 3, 10, QLatin1Char('0')) + QLatin1Char(':')
        + twoDigits(total / 3600 % 24) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

QString positionText(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    return controlTime(position, duration) + QStringLiteral(" / ") + controlTime(duration, duration);
}

QString seekValueText(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    // With no known length there is nothing to relate the position to, so the text is empty.
    if (duration < std::chrono::milliseconds{1}) {
        return {};
    }
    return controlTime(position, duration) + QStringLiteral(" از ") + controlTime(duration, duration);
}

const QList<double> &speeds()
{
    static const QList<double> offered{1.0, 1.5, 2.0};
    return offered;
}

// Only 1.0 drops its decimal: the offered speeds read 1x, 1.5x and 2.0x.
QString speedLabel(double speed)
{
    if (speed == 1.0) {
        return QStringLiteral("1x");
    }
    return QString::number(speed, 'f', 1) + QLatin1Char('x');
}

bool speedSelected(double rate, double speed)
{
    // Tolerates small differences in the reported rate: 1.04 still selects 1.0. The offered speeds
    // lie 0.5 apart, so at most one matches.
    return std::abs(rate - speed) < 0.05;
}

QString resumeTitle()
{
    return QStringLiteral("ادامه پخش؟");
}

QString resumeBody(qint64 seconds)
{
    return QStringLiteral("قبلاً تا ") + ProgressFormat::clock(seconds)
        + QStringLiteral(
               " این درس را دیده‌اید. از همان‌جا ادامه می‌دهید یا از ابتدا پخش شود؟");
}

QString resumeContinueLabel()
{
    return QStringLiteral("ادامه تماشا");
}

QString resumeRestartLabel()
{
    return QStringLiteral("از ابتدا");
}

} // namespace lms::PlayerFormat
