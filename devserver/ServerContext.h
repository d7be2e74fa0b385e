#pragma once

#include "Database.h"
#include "ServerOptions.h"

#include <QString>

namespace lms::dev {

// What every route group shares: the options, the database and the data folder.
struct ServerContext {
    ServerOptions options;
    Database *db = nullptr;

    QString dataPath(const QString &relative) const { return options.dataDir + QLatin1Char('/') + relative; }
    // An absolute URL of a public file below /storage/.
    static QString storageUrl(const QString &origin, const QString &relative);
};

qint64 nowSeconds();
// Random bytes from the system source as lowercase hexadecimal.
QString randomHex(int bytes);
// ISO-8601 text of a Unix time, in Tehran's offset.
QString isoTime(qint64 seconds);
QString isoDay(qint64 seconds);

} // namespace lms::dev
