// The baseline of the cold-start and memory comparisons: an empty QML window of the client's size,
// printing the wall-clock time (ms since the epoch) of its first frame and quitting; with `--stay`
// it stays open, so that its resident memory can be read (tests/bench/side_by_side).
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool stay = QCoreApplication::arguments().contains(QStringLiteral("--stay"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; color: \"#EFF1F6\" }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [stay] {
            std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            if (!stay) {
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
