#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class QQuickItem;
class QQuickWindow;

namespace lms {

class AppRouter;

// Watches the window for soak runs (LMS_WINDOW_PROBE=SECONDS): every second it looks for busy
// spinners and shown error messages and writes a diagnostic line when a spinner has stayed up
// for SECONDS, when it goes away after that, and for every error text or snack-bar message
// that appears. Scripts judge a run from these lines; nothing is shown to the student.
class WindowProbe : public QObject {
public:
    WindowProbe(QQuickWindow &window, int stuckSeconds);

    // A probe for the window when the environment asks for one, else none.
    static std::unique_ptr<WindowProbe> fromEnvironment(QQuickWindow &window);
    // Also writes a line for every change of the router's location.
    void followRouter(AppRouter &router);

private:
    void look();
    void lookAt(QQuickItem *item, QSet<const QObject *> &spinners);
    void noteMessage(const QObject *source, const QString &text);

    QPointer<QQuickWindow> m_window;
    int m_stuckMs;
    QTimer m_timer;
    struct Shown {
        QElapsedTimer since;
        QString where;
        bool reported = false;
    };
    QHash<const QObject *, Shown> m_spinners;
    QHash<const QObject *, QString> m_messages;
};

} // namespace lms
