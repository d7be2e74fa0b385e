/*
 * Delays closing the window until the open player has finished its shutdown action. A page
 * registers a hook under its owner pointer; a close request makes the gate await that hook and
 * then destroy the window. A failing hook is logged and doesn't keep the window open.
 */
#include "PlaybackShutdown.h"

#include "PlayerAwait.h"
#include "PlayerLogging.h"
#include "async/Detached.h"
#include "errors/Errors.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lms {

namespace {

struct Slot {
    const void *owner = nullptr;
    PlaybackShutdown::Hook hook;
};

Slot &activeSlot()
{
    // Built on first use and shared by all the static methods.
    static Slot slot;
    return slot;
}

} // namespace

void PlaybackShutdown::setActiveHook(const void *owner, Hook hook)
{
    activeSlot() = Slot{owner, std::move(hook)};
}

void PlaybackShutdown::clearActiveHook(const void *owner)
{
    // If a new page registers before the old one clears, the old page's call finds another owner
    // and leaves the new hook in place.
    if (activeSlot().owner == owner) {
        activeSlot() = Slot{};
    }
}

bool PlaybackShutdown::hasActiveHook()
{
    return static_cast<bool>(activeSlot().hook);
}

const void *PlaybackShutdown::activeOwner()
{
    return activeSlot().owner;
}

QCoro::Task<void> PlaybackShutdown::runActive()
{
    // A copy, so the callable and its captures outlive a change of the slot while the hook is
    // awaited.
    const Hook hook = activeSlot().hook;
    if (!hook) {
        co_return;
    }
    try {
        co_await hook();
    } catch (...) {
        qCWarning(lcPlayer).noquote() << "shutdown hook failed:" << describeException(std::current_exception());
    }
}

DesktopPlaybackGate::DesktopPlaybackGate(WindowCloseGuard &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_subscription = connect(&window, &WindowCloseGuard::closeRequested, this,
                             [this] { runDetached(_handleClose(), lcPlayer(), "window close"); });
    m_window.setPreventClose(true);
}

DesktopPlaybackGate::~DesktopPlaybackGate()
{
    disconnect(m_subscription);
}

QCoro::Task<void> DesktopPlaybackGate::_handleClose()
{
    if (m_closing) {
        co_return;
    }
    // Stays set for good: one close request is enough, and later ones return above.
    m_closing = true;
    // The window may be destroyed by others during the wait. After it, only this local is used,
    // not the gate's members.
    QPointer<WindowCloseGuard> window(&m_window);
    co_await PlaybackShutdown::runActive();
    if (window.isNull()) {
        co_return;
    }
    try {
        window->destroyWindow();
    } catch (...) {
        qCWarning(lcPlayer).noquote() << "destroying the window failed:" << describeException(std::current_exception());
    }
}

} // namespace lms
