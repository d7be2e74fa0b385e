#pragma once

#include <QSize>
#include <QString>

class QWindow;

namespace lms {

struct WindowGeometry {
    QSize size;
    QSize minimumSize;
    QString title;
};

// Brings the main window into its start-up state: out of full screen, not maximised or
// minimised, sized and titled; then shows, raises and focuses it.
void prepareMainWindow(QWindow &window, const WindowGeometry &geometry);
void showAndFocus(QWindow &window);

} // namespace lms
