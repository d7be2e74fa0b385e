// The client exactly as the host starts it, printing the wall-clock time (ms since the epoch) of
// its first frame and quitting. tests/bench/cold_start compares it with bare_qml_window.
#include "application/Application.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    lms::Application::prepareProcess();
    QGuiApplication app(argc, argv);
    lms::Application application(app);
    application.start();
    QQuickWindow *window = application.window();
    if (!window) {
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    return QGuiApplication::exec();
}
