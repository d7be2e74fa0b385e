/*
 * Turns a count of holds into one system request to keep the display on: the first hold makes it
 * and the last release ends it. The counting is shared, while acquire() and letGo() have a body
 * for each platform. The D-Bus request is answered later, so there a generation number ties each
 * answer to the hold that asked. A refused request is logged and not repeated until the count has
 * gone back to zero.
 */
#include "SystemDisplayKeepAwake.h"

#include "AppLogging.h"

#include <QPointer>

#if defined(Q_OS_MACOS)
#include <IOKit/pwr_mgt/IOPMLib.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace lms {

namespace {

#if !defined(Q_OS_MACOS) && !defined(Q_OS_WIN)
QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

// Sent without waiting for a reply, so it also works when the keep-awake object is gone.
void uninhibit(std::uint32_t cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().send(call);
}
#endif

} // namespace

SystemDisplayKeepAwake::SystemDisplayKeepAwake(QObject *parent) : QObject(parent) { }

SystemDisplayKeepAwake::~SystemDisplayKeepAwake()
{
    if (m_holds > 0) {
        letGo();
    }
}

void SystemDisplayKeepAwake::hold()
{
    if (++m_holds == 1) {
        acquire();
    }
}

void SystemDisplayKeepAwake::release()
{
    // A release without a hold is ignored, so the count never drops below zero and the next hold
    // still acquires.
    if (m_holds > 0 && --m_holds == 0) {
        letGo();
    }
}

#if defined(Q_OS_MACOS)

void SystemDisplayKeepAwake::acquire()
{
    IOPMAssertionID assertion = 0;
    if (IOPMAssertionCreateWithName(kIOPMAssertionTypePreventUserIdleDisplaySleep, kIOPMAssertionLevelOn,
                                    CFSTR("Playing a lesson"), &assertion)
        == kIOReturnSuccess) {
        m_assertion = assertion;
    } else {
        qCWarning(lcServices) << "display power assertion refused";
    }
}

void SystemDisplayKeepAwake::letGo()
{
    if (m_assertion != 0) {
        IOPMAssertionRelease(m_assertion);
        m_assertion = 0;
    }
}

#elif defined(Q_OS_WIN)

void SystemDisplayKeepAwake::acquire()
{
    // ES_CONTINUOUS makes the state last until the next such call. The state belongs to the
    // calling thread, so letGo() has to run on the same one.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) == 0) {
        qCWarning(lcServices) << "display execution state refused";
    }
}

void SystemDisplayKeepAwake::letGo()
{
    // On its own this flag clears the display and system requirements set by acquire().
    SetThreadExecutionState(ES_CONTINUOUS);
}

#else

void SystemDisplayKeepAwake::acquire()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcServices) << "no session bus: the display may sleep during playback";
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Tarnik LMS") << QStringLiteral("Playing a lesson");
    const int generation = ++m_generation;
    // The watcher outlives this object: an answer arriving after the keep-awake went away (the
    // window closed mid-request) must still hand its cookie back.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const QPointer<SystemDisplayKeepAwake> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, watcher, generation] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcServices) << "screen saver inhibition refused:" << reply.error().name();
            return;
        }
        // Hold, release, hold in quick succession moves the generation through 1, 2 and 3: the
        // first answer carries 1 and its cookie is returned, the second carries 3 and is kept.
        if (self && generation == self->m_generation && self->m_holds > 0) {
            self->m_cookie = reply.value();
        } else {
            uninhibit(reply.value());
        }
    });
}

void SystemDisplayKeepAwake::letGo()
{
    // Outdates a request still awaiting its answer, for which there is no cookie to return yet.
    ++m_generation;
    if (m_cookie) {
        uninhibit(*m_cookie);
        m_cookie.reset();
    }
}

#endif

} // namespace lms
