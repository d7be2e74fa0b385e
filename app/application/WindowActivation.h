#pragma once

#include "AppExport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWindow;

namespace lms {

class AppRouter;
struct ExternalLocation;

// Brings the student's window forward on a location: restored if minimised, raised and
// focused, with the location opened through the router (after sign-in when nobody is signed
// in yet). The one way a later start, a link or a desktop notification shows the student a page.
class LMS_APP_EXPORT WindowActivation : public QObject {
    Q_OBJECT

public:
    WindowActivation(QWindow &window, AppRouter &router, QObject *parent = nullptr);

    // An empty location only brings the window forward.
    Q_INVOKABLE void bringForward(const QString &location = {});
    // A later start's arguments (program name first): its link or `--location`. A refused
    // link leads to the catalogue with one sentence for the student.
    void bringForwardFor(const QStringList &arguments);
    // Opens what a link or a location asked for, through the router, without raising the window
    // (the start-up shows it anyway).
    void open(const ExternalLocation &asked);

private:
    QPointer<QWindow> m_window;
    QPointer<AppRouter> m_router;
};

} // namespace lms
