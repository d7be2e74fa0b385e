#pragma once

#include "notifications/DesktopNotifier.h"

#include <QPointer>
#include <QWindow>

namespace lms {

// Windows toast notifications (C++/WinRT, ToastNotificationManager under the program's
// AppUserModelID) and a count drawn as the overlay icon of the window's taskbar button
// (ITaskbarList3::SetOverlayIcon).
class WindowsNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    WindowsNotifier(QWindow *window, QObject *parent = nullptr);
    ~WindowsNotifier() override;

    void show(const Notice &notice) override;
    void setBadge(qint64 count) override;

private:
    QPointer<QWindow> m_window;
    void *m_overlayIcon = nullptr;
};

} // namespace lms
