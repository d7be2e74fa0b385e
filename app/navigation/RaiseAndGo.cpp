/*
 * Navigates first, even without a window, then brings the window forward; an empty location only
 * raises it.
 */
#include "navigation/RaiseAndGo.h"

#include "navigation/AppRouter.h"

#include <QWindow>

namespace lms {

void raiseAndGo(QWindow *window, AppRouter &router, const QString &location)
{
    if (!location.isEmpty()) {
        router.go(location);
    }
    if (!window) {
        return;
    }
    if (window->windowStates() & Qt::WindowMinimized) {
        // Clears just the minimised bit, so a maximised window stays maximised.
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace lms
