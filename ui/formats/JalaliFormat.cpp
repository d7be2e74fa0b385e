/*
 * Writes moments as Jalali dates in local time. fromIso parses a text and passes it on to day or
 * dateTime; dateTime puts the time behind the result of day, and day gets its numbers from
 * fromDateTime.
 */
#include "formats/JalaliFormat.h"

#include "text/IsoDateTime.h"

#include <QCalendar>

namespace lms {

QString JalaliFormat::two(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

JalaliDate JalaliFormat::fromDateTime(const QDateTime &moment)
{
    static const QCalendar jalali(QCalendar::System::Jalali);
    // Local time must come before taking the date: 23:00 UTC is 02:30 of the next day at +03:30.
    const QCalendar::YearMonthDay parts = jalali.partsFromDate(moment.toLocalTime().date());
    return {parts.year, parts.month, parts.day};
}

QString JalaliFormat::day(const QDateTime &moment)
{
    const JalaliDate d = fromDateTime(moment);
    return QString::number(d.year) + QLatin1Char('/') + two(d.month) + QLatin1Char('/') + two(d.day);
}

QString JalaliFormat::dateTime(const QDateTime &moment)
{
    const QTime time = moment.toLocalTime().time();
    return day(moment) + QLatin1Char(' ') + two(time.hour()) + QLatin1Char(':') + two(time.minute());
}

QString JalaliFormat::fromIso(const std::optional<QString> &iso, bool dateOnly)
{
    if (!iso || iso->isEmpty()) {
        return QStringLiteral("—");
    }
    const QDateTime moment = parseIsoDateTime(*iso);
    if (!moment.isValid()) {
        return *iso;
    }
    return dateOnly ? day(moment) : dateTime(moment);
}

} // namespace lms
