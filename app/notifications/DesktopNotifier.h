#pragma once

#include "AppExport.h"
#include "notifications/NoticeKind.h"

#include <QObject>
#include <QString>

#include <memory>

class QWindow;

namespace lms {

// The desktop's own notification service and the badge on the program's icon. Activating a
// notification (a click on it or its default action) reports the location it stands for.
class LMS_APP_EXPORT DesktopNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void show(const Notice &notice) = 0;
    // The unread count on the program's icon; 0 hides it.
    virtual void setBadge(qint64 count) = 0;

    // The implementation of this platform: the freedesktop service over D-Bus on Linux, the user
    // notification centre on macOS, toasts on Windows.
    // `window` carries the badge where the platform draws it on the window's taskbar button.
    static std::unique_ptr<DesktopNotifier> forThisPlatform(QWindow *window, QObject *parent = nullptr);

signals:
    void activated(const QString &location);
};

} // namespace lms
