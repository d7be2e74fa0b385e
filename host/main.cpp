#include "startup/Application.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    lms::Application::prepareProcess();
    QGuiApplication app(argc, argv);
    lms::Application application(app);
    application.start();
    return QGuiApplication::exec();
}
