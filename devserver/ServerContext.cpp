/*
 * Small shared helpers: public storage links, the clock, random hex text, and Unix times written
 * out at one fixed offset.
 */
#include "ServerContext.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

namespace lms::dev {

QString ServerContext::storageUrl(const QString &origin, const QString &relative)
{
    return origin + QStringLiteral("/storage/") + relative;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(data.toHex());
}

namespace {
// 12600 seconds, that is +03:30 all year round, so no time zone database is consulted.
const int kTehranOffset = 3 * 3600 + 1800;
}

QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(kTehranOffset)).toString(Qt::ISODate);
}

// The date turns at midnight of that offset: 20:30 UTC already gives the next day.
QString isoDay(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(kTehranOffset)).date().toString(Qt::ISODate);
}

} // namespace lms::dev
