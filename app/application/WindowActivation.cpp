#include "application/WindowActivation.h"

#include "application/WindowSetup.h"
#include "navigation/AppRouter.h"
#include "routing/ExternalLocation.h"

#include <QLoggingCategory>
#include <QWindow>

namespace lms {

Q_LOGGING_CATEGORY(lcActivation, "lms.activation")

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
    bringForward();
}

void WindowActivation::open(const ExternalLocation &asked)
{
    if (!m_router) {
        return;
    }
    if (asked.refused) {
        qCInfo(lcActivation) << "a link named no page of the program";
        m_router->tell(ExternalLocations::refusedLinkMessage());
    }
    qCInfo(lcActivation).noquote() << "asked to open" << asked.location;
    m_router->open(asked.location);
}

} // namespace lms
