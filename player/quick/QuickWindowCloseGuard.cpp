/*
 * Filters the window's events and, while prevention is on, swallows each close event and emits
 * closeRequested in its place. destroyWindow turns prevention off and closes the window from the
 * event loop.
 */
#include "QuickWindowCloseGuard.h"

#include <QEvent>
#include <QQuickWindow>

namespace lms {

QuickWindowCloseGuard::QuickWindowCloseGuard(QQuickWindow &window, QObject *parent)
    : WindowCloseGuard(parent), m_window(&window)
{
    window.installEventFilter(this);
}

QuickWindowCloseGuard::~QuickWindowCloseGuard()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

void QuickWindowCloseGuard::setPreventClose(bool prevent)
{
    m_prevent = prevent;
}

void QuickWindowCloseGuard::destroyWindow()
{
    // Cleared before the close is queued, or eventFilter would hold that close back too.
    m_prevent = false;
    // Queued: this may run inside the close event being held back, which a nested close cannot end.
    QMetaObject::invokeMethod(
        this,
        [window = m_window] {
            if (window) {
                window->close();
            }
        },
        Qt::QueuedConnection);
}

bool QuickWindowCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_prevent) {
        event->ignore();
        emit closeRequested();
        // Returning true keeps the event from reaching the window itself.
        return true;
    }
    return WindowCloseGuard::eventFilter(watched, event);
}

} // namespace lms
