#pragma once

#include "AppExport.h"

#include <QString>

class QWindow;

namespace lms {

class AppRouter;

// Brings the student's window to the front (shown, not minimised, raised, asked for the
// keyboard) and opens `location` in it through the router. The one place that does this for
// everything outside the window that points into it.
LMS_APP_EXPORT void raiseAndGo(QWindow *window, AppRouter &router, const QString &location);

} // namespace lms
