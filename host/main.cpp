#include "application/Application.h"
#include "lms/BuildConfig.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    lms::Application::prepareProcess();
    QGuiApplication app(argc, argv);
    // The desktop matches the window to its launcher entry and icon by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(lms::build::bundleId.data(), static_cast<qsizetype>(lms::build::bundleId.size())));
    // The process ends when its last window has closed, which the playback shutdown delays until
    // an open lesson has ended its server session.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    lms::Application application(app);
    application.start();
    return QGuiApplication::exec();
}
