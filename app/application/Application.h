#pragma once

#include "AppExport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;

namespace lms {

class AppContainer;
class AppRouter;
class AppServices;
class DesktopNotifier;
class DesktopPlaybackGate;
class IdleGuardWiring;
class NotificationCenter;
class WindowProbe;
class QuickWindowCloseGuard;
class WindowActivation;

// The application library's entry point. The host creates the application object, hands
// it here and runs the event loop; everything the student sees starts from start().
class LMS_APP_EXPORT Application : public QObject {
    Q_OBJECT

public:
    // Process-wide settings that must precede the application object: the log's masking of
    // secrets, and OpenGL for the video item.
    static void prepareProcess();

    // `gate` decides whether this computer is supported; SupportedDesktop::isAllowed by default.
    explicit Application(QGuiApplication &app, std::function<bool()> gate = {});
    ~Application() override;

    // Runs the start-up sequence; returns once the window is on screen. False when this
    // computer is not supported and only the refusal is shown.
    bool start();

    [[nodiscard]] QQuickWindow *window() const;
    // The core services of the run; none on an unsupported computer.
    [[nodiscard]] AppContainer *container() const { return m_container.get(); }
    [[nodiscard]] AppRouter *router() const { return m_router.get(); }
    [[nodiscard]] AppServices *services() const { return m_services.get(); }
    // Brings the window forward on a location (later starts, links, notifications); none on
    // an unsupported computer.
    [[nodiscard]] WindowActivation *activation() const { return m_activation.get(); }

    // The platform's initial route: the value of `--location PATH` in the arguments, else "/".
    static QString initialRoute(const QStringList &arguments);

    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 800;
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 640;

protected:
    // Links the system hands over as events (macOS opens URLs with QEvent::FileOpen).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installPersianLocale();
    void loadFonts();
    void showUnsupportedPlatform();
    void showMainWindow();
    void trustLikeTheApiClient();
    void startNotifications();

    QGuiApplication &m_app;
    std::function<bool()> m_gate;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<IdleGuardWiring> m_idleGuard;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<QuickWindowCloseGuard> m_closeGuard;
    std::unique_ptr<DesktopPlaybackGate> m_playbackGate;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowProbe> m_probe;
    std::unique_ptr<WindowActivation> m_activation;
};

} // namespace lms
