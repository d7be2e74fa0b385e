/*
 * Checks an address sent by the server and hands it to the browser only if it passes.
 * openServerWebAddress() parses, checks, then opens, and a refused address and a browser that
 * won't open each have their own log line and sentence for the student.
 */
#include "services/WebAddressOpener.h"

#include "AppLogging.h"
#include "lms/BuildConfig.h"

#include <QDesktopServices>
#include <QHostAddress>

namespace lms {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Only a literal IP address parses here; another host name gives a null address and counts as
    // not loopback, without a lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool DesktopWebAddressOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool isOpenableWebAddress(const QUrl &url, bool developmentBuild)
{
    // User info is refused because text before the @ can read like the host while the browser goes
    // elsewhere.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return developmentBuild && scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

std::optional<QString> openServerWebAddress(WebAddressOpener &opener, const QString &address)
{
    // Strict mode makes a malformed address invalid instead of repairing it, so surrounding spaces
    // are trimmed first.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isOpenableWebAddress(url, build::developmentBuild)) {
        qCWarning(lcServices) << "refused to open an address of scheme" << url.scheme() << "host" << url.host();
        return QStringLiteral(
            "نشانی‌ای که سرور فرستاد امن نیست و باز نشد. با پشتیبانی تماس بگیرید.");
    }
    if (!opener.openUrl(url)) {
        qCWarning(lcServices) << "the browser did not take an address of host" << url.host();
        return QStringLiteral("مرورگر باز نشد. دوباره تلاش کنید.");
    }
    return std::nullopt;
}

} // namespace lms
