/*
 * Rewrites a server's date text into a form Qt's ISO parser reads, then parses it, taking a date
 * alone by a separate path.
 */
#include "text/IsoDateTime.h"

#include <QRegularExpression>

namespace lms {

QDateTime parseIsoDateTime(const QString &iso)
{
    QString text = iso.trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    // Qt reads at most milliseconds.
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    // Extra digits are cut, not rounded: ".123987" becomes ".123".
    text.replace(longFraction, QStringLiteral("\\1"));
    // Ten characters is the length of "2024-05-01".
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace lms
