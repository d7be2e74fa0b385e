/*
 * Opens a requested location through the router, then raises the window. Window and router are
 * held as QPointers, so once either is gone its part is skipped.
 */
#include "application/WindowActivation.h"

#include "AppLogging.h"
#include "application/WindowSetup.h"
#include "navigation/AppRouter.h"
#include "routing/ExternalLocation.h"

#include <QWindow>

namespace lms {

WindowActivation::WindowActivation(QWindow &window, AppRouter &router, QObject *parent)
    : QObject(parent), m_window(&window), m_router(&router)
{
}

void WindowActivation::bringForward(const QString &location)
{
    if (!location.isEmpty()) {
        open({location, false});
    }
    if (m_window) {
        showAndFocus(*m_window);
    }
}

void WindowActivation::bringForwardFor(const QStringList &arguments)
{
    const auto asked = ExternalLocations::fromArguments(arguments);
    if (asked) {
        open(*asked);
    }
    // Passes no location, since a link was opened above; a start without one still raises the
    // window.
    bringForward();
}

void WindowActivation::open(const ExternalLocation &asked)
{
    if (!m_router) {
        return;
    }
    if (asked.refused) {
        qCInfo(lcApp) << "a link named no page of the program";
        // There is no return after this: the location set for the refused link is still opened
        // below.
        m_router->tell(ExternalLocations::refusedLinkMessage());
    }
    qCInfo(lcApp).noquote() << "asked to open" << asked.location;
    m_router->open(asked.location);
}

} // namespace lms
