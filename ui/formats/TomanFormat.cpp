#include "formats/TomanFormat.h"

namespace lms {

QString TomanFormat::grouped(qint64 toman)
{
    // Unsigned magnitude so that the smallest 64-bit value has an absolute value too.
    const quint64 magnitude = toman < 0 ? 0 - static_cast<quint64>(toman) : static_cast<quint64>(toman);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (toman < 0) {
        out.append(QLatin1Char('-'));
    }
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.append(QLatin1Char(','));
        }
        out.append(digits.at(i));
    }
    return out;
}

QString TomanFormat::labeled(qint64 toman)
{
    return grouped(toman) + QStringLiteral(" تومان");
}

} // namespace lms
