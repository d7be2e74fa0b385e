#include "formats/JalaliFormat.h"

#include <QCalendar>
#include <QRegularExpression>

namespace lms {

QString JalaliFormat::two(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

JalaliDate JalaliFormat::fromDateTime(const QDateTime &moment)
{
    static const QCalendar jalali(QCalendar::System::Jalali);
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

QDateTime JalaliFormat::parseIso(const QString &iso)
{
    QString text = iso.trimmed();
    // A blank between date and time is common in server output; ISO-8601 wants "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    // Qt reads at most milliseconds; the server may send microseconds.
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    text.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate dateOnly = QDate::fromString(text, Qt::ISODate);
        if (dateOnly.isValid() && text.size() == 10) {
            parsed = QDateTime(dateOnly, QTime(0, 0));
        }
    }
    return parsed;
}

QString JalaliFormat::fromIso(const std::optional<QString> &iso, bool dateOnly)
{
    if (!iso || iso->isEmpty()) {
        return QStringLiteral("—");
    }
    const QDateTime moment = parseIso(*iso);
    if (!moment.isValid()) {
        return *iso;
    }
    return dateOnly ? day(moment) : dateTime(moment);
}

} // namespace lms
