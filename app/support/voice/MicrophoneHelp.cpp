/*
 * Chooses the microphone help text and settings address for one platform, which starts as the
 * build target and can be replaced. Both are worked out from `m_platform` on each read, so
 * `platformChanged` is all that bindings need to refresh.
 */
#include "support/voice/MicrophoneHelp.h"

#include <QDesktopServices>

namespace lms {

MicrophoneHelp::MicrophoneHelp(QObject *parent) : QObject(parent), m_platform(currentPlatform()) { }

MicrophoneHelp::Platform MicrophoneHelp::currentPlatform()
{
#if defined(Q_OS_MACOS)
    return Platform::MacOS;
#elif defined(Q_OS_WIN)
    return Platform::Windows;
#else
    return Platform::Other;
#endif
}

void MicrophoneHelp::setPlatform(Platform platform)
{
    // Setting the same value emits nothing, so bindings are not evaluated again for no change.
    if (m_platform != platform) {
        m_platform = platform;
        emit platformChanged();
    }
}

QString MicrophoneHelp::title()
{
    return QStringLiteral("دسترسی میکروفون");
}

QString MicrophoneHelp::message() const
{
    switch (m_platform) {
    case Platform::MacOS:
        return QStringLiteral("برای ارسال پیام صوتی، اجازه میکروفون را در System Settings → Privacy & Security → "
                              "Microphone برای این اپ فعال کنید.");
    case Platform::Windows:
        return QStringLiteral("برای ارسال پیام صوتی، اجازه میکروفون را در Settings → Privacy & security → "
                              "Microphone برای این اپ فعال کنید.");
    case Platform::Other:
        break;
    }
    return QStringLiteral("برای ارسال پیام صوتی، یک میکروفون وصل کنید و اجازه استفاده از آن را در تنظیمات صدای "
                          "سیستم به این اپ بدهید.");
}

QUrl MicrophoneHelp::settingsAddress() const
{
    switch (m_platform) {
    case Platform::MacOS:
        return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    case Platform::Windows:
        return QUrl(QStringLiteral("ms-settings:privacy-microphone"));
    case Platform::Other:
        break;
    }
    // The empty address means there is no page to open; `canOpenSettings` and `openSettings` both
    // test for it.
    return {};
}

bool MicrophoneHelp::openSettings() const
{
    // A fixed address of the operating system, never one that came from the server.
    const QUrl address = settingsAddress();
    // The test comes first so an empty address never reaches the desktop. The address follows
    // `m_platform`, so a platform set by hand also changes what is opened here.
    return !address.isEmpty() && QDesktopServices::openUrl(address);
}

} // namespace lms
