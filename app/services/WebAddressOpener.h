#pragma once

#include "AppExport.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace lms {

// Opens a web address in the student's browser. The desktop's own handler in the program;
// tests put a browser of their own behind the same interface.
class LMS_APP_EXPORT WebAddressOpener {
public:
    virtual ~WebAddressOpener() = default;
    // Hands the address to the browser; false when nothing could take it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The operating system's default handler for web addresses.
class LMS_APP_EXPORT DesktopWebAddressOpener final : public WebAddressOpener {
public:
    bool openUrl(const QUrl &url) override;
};

// An address from the server reaches the browser only when it is https with a host, or, in a
// development build, http to this machine: anything else could start another program.
LMS_APP_EXPORT bool isOpenableWebAddress(const QUrl &url, bool developmentBuild);

// Opens an address the server sent. None when it was handed to the browser; otherwise the
// sentence to show the student (the refusal is logged without the address's path or query).
LMS_APP_EXPORT std::optional<QString> openServerWebAddress(WebAddressOpener &opener, const QString &address);

} // namespace lms
