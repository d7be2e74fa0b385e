/*
 * Works out two base folders, the user's home and this program's own data folder; it only builds
 * the paths and creates nothing on disk.
 */
#include "paths/AppPaths.h"

#include "lms/BuildConfig.h"

#include <QDir>
#include <QStandardPaths>

namespace lms::AppPaths {

QString home()
{
    const QString fromEnv = qEnvironmentVariable("HOME");
    return fromEnv.isEmpty() ? QDir::homePath() : fromEnv;
}

QString applicationSupport()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QLatin1Char('/') + QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size()));
}

} // namespace lms::AppPaths
