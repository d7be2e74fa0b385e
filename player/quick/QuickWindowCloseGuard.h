#pragma once

#include "PlaybackShutdown.h"

#include <QPointer>

class QQuickWindow;

namespace lms {

// The main window's close button as the playback gate sees it: while prevention is on, a close
// request is held back and reported instead; destroying lets it through.
class QuickWindowCloseGuard : public WindowCloseGuard {
    Q_OBJECT

public:
    explicit QuickWindowCloseGuard(QQuickWindow &window, QObject *parent = nullptr);
    ~QuickWindowCloseGuard() override;

    void setPreventClose(bool prevent) override;
    void destroyWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_prevent = false;
};

} // namespace lms
