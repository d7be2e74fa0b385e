#include "MpvRuntime.h"

#include <clocale>
#include <mpv/client.h>

namespace lms {

QString MpvRuntime::initialiseOnce()
{
    static const QString version = [] {
        std::setlocale(LC_NUMERIC, "C");
        const unsigned long api = mpv_client_api_version();
        return QStringLiteral("%1.%2").arg(api >> 16).arg(api & 0xffff);
    }();
    return version;
}

} // namespace lms
