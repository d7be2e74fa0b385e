#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace lms {

// The process-wide slot for the shutdown action of the open player page, run when the window
// closes so that the page's server session ends before the process goes away.
class PlaybackShutdown {
public:
    using Hook = std::function<QCoro::Task<void>()>;

    PlaybackShutdown() = delete;

    // Makes `hook` the active one, replacing any other; `owner` identifies it for clearing.
    static void setActiveHook(const void *owner, Hook hook);
    // Clears the hook only when it is still `owner`'s.
    static void clearActiveHook(const void *owner);
    [[nodiscard]] static bool hasActiveHook();
    [[nodiscard]] static const void *activeOwner();
    // Runs the active hook, if any, and waits for it; its failure is ignored.
    static QCoro::Task<void> runActive();
};

// The window manager as the close gate needs it; the host implements it over the real window.
class WindowCloseGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~WindowCloseGuard() override = default;

    // With prevention on, the close button only emits closeRequested instead of closing.
    virtual void setPreventClose(bool prevent) = 0;
    // Closes the window for good; the host ends the process after its last window.
    virtual void destroyWindow() = 0;

signals:
    void closeRequested();
};

// Holds the window open on a close request until the active player page has ended its
// playback, then destroys the window. A second request while the first runs is ignored.
class DesktopPlaybackGate : public QObject {
    Q_OBJECT

public:
    explicit DesktopPlaybackGate(WindowCloseGuard &window, QObject *parent = nullptr);
    ~DesktopPlaybackGate() override;

    // NOLINTNEXTLINE(readability-identifier-naming): the name the player code knows it by
    QCoro::Task<void> _handleClose();
    [[nodiscard]] bool closing() const { return m_closing; }

private:
    WindowCloseGuard &m_window;
    QMetaObject::Connection m_subscription;
    bool m_closing = false;
};

} // namespace lms
