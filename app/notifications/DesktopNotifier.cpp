/*
 * Picks the notification backend at compile time, so a build holds one implementation, handed back
 * as a pointer to the base class.
 */
#include "notifications/DesktopNotifier.h"

#include "lms/BuildConfig.h"

#include <QGuiApplication>

#if defined(Q_OS_MACOS)
#include "notifications/MacNotifier.h"
#elif defined(Q_OS_WIN)
#include "notifications/WindowsNotifier.h"
#else
#include "notifications/FreedesktopNotifier.h"
#endif

namespace lms {

std::unique_ptr<DesktopNotifier> DesktopNotifier::forThisPlatform(QWindow *window, QObject *parent)
{
#if defined(Q_OS_MACOS)
    Q_UNUSED(window)
    return std::make_unique<MacNotifier>(parent);
#elif defined(Q_OS_WIN)
    return std::make_unique<WindowsNotifier>(window, parent);
#else
    Q_UNUSED(window)
    QString entry = QGuiApplication::desktopFileName();
    // With no desktop file name set, the bundle id stands in, because the entry both identifies
    // the sender of a notification and forms the badge's launcher URI.
    if (entry.isEmpty()) {
        entry = QString::fromUtf8(build::bundleId.data(), static_cast<qsizetype>(build::bundleId.size()));
    }
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), entry, parent);
#endif
}

} // namespace lms
