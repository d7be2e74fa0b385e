#include "application/WindowSetup.h"

#include <QWindow>

namespace lms {

void prepareMainWindow(QWindow &window, const WindowGeometry &geometry)
{
    // Leaving full screen, un-maximising and restoring from minimised are one state change here.
    window.setWindowStates(Qt::WindowNoState);
    window.setMinimumSize(geometry.minimumSize);
    window.resize(geometry.size);
    window.setTitle(geometry.title);
}

void showAndFocus(QWindow &window)
{
    if (window.windowStates() & Qt::WindowMinimized) {
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace lms
