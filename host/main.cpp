#include "application/Application.h"
#include "application/WindowActivation.h"
#include "lms/BuildConfig.h"
#include "startup/SingleInstance.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    lms::Application::prepareProcess();
    QGuiApplication app(argc, argv);
    // One copy per user: a later start hands its link or location over and ends here, before
    // anything reads the vault, the caches or the server.
    lms::SingleInstance instance;
    switch (instance.claim(QCoreApplication::arguments())) {
    case lms::SingleInstance::Role::handedOver:
        return 0;
    case lms::SingleInstance::Role::unanswered:
        return 1;
    case lms::SingleInstance::Role::running:
        break;
    }
    // The desktop matches the window to its launcher entry and icon by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(lms::build::bundleId.data(), static_cast<qsizetype>(lms::build::bundleId.size())));
    // The process ends when its last window has closed, which the playback shutdown delays until
    // an open lesson has ended its server session.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    lms::Application application(app);
    application.start();
    QObject::connect(&instance, &lms::SingleInstance::argumentsReceived, &application,
                     [&application](const QStringList &arguments) {
                         if (application.activation() != nullptr) {
                             application.activation()->bringForwardFor(arguments);
                         }
                     });
    return QGuiApplication::exec();
}
