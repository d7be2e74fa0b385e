#pragma once

#include <QByteArray>
#include <QString>

namespace lms::test {

// Points this process's home at `path` and drops the XDG folders, so the client's vault, settings
// and caches go to a throw-away folder, never to those of whoever runs it.
inline void usePrivateHome(const QString &path)
{
    qputenv("HOME", path.toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace lms::test
