/*
 * Sends notifications and badge counts as asynchronous D-Bus messages, so the caller is not held
 * up by a slow or absent service. Each successful Notify reply files the notice's location under
 * the id the service assigned. A default action carrying that id reports the location, and a close
 * signal drops the entry. The answer about capabilities, asked for once at construction, settles
 * whether later bodies are escaped.
 */
#include "notifications/FreedesktopNotifier.h"

#include "AppLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace lms {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QString categoryOf(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::supportReply:
        return QStringLiteral("im.received");
    case NoticeKind::meeting:
        return QStringLiteral("x-lms.meeting");
    case NoticeKind::installmentDue:
    case NoticeKind::installmentOverdue:
        return QStringLiteral("x-lms.installment");
    case NoticeKind::paymentVerdict:
        return QStringLiteral("transfer.complete");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new kind has no case.
    return {};
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QString desktopEntry, QObject *parent)
    : DesktopNotifier(parent), m_bus(std::move(bus)), m_desktopEntry(std::move(desktopEntry))
{
    // QtDBus finds these slots by their textual signature, so their parameter types must stay uint
    // and QString here, uint and uint below, and both must remain declared as slots.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    askCapabilities();
}

void FreedesktopNotifier::askCapabilities()
{
    // The watcher is a child of this object, so the callback cannot run after the notifier is
    // gone.
    auto *watcher
        = new QDBusPendingCallWatcher(m_bus.asyncCall(notificationsCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // On an error the flag keeps its initial true, and bodies go on being escaped.
        if (reply.isError()) {
            qCInfo(lcNotifications) << "notification service capabilities unknown:" << reply.error().name();
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

QString FreedesktopNotifier::bodyText(const QString &sentence) const
{
    // A service that reads markup would take a "<" of a course title as the start of a tag.
    return m_bodyMarkup ? sentence.toHtmlEscaped() : sentence;
}

void FreedesktopNotifier::show(const Notice &notice)
{
    QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
    // The urgency must travel as a D-Bus byte, hence uchar; a plain int would be sent as a 32-bit
    // integer. A meeting gets 2 (critical), the other kinds 1 (normal).
    QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_desktopEntry},
        {QStringLiteral("category"), categoryOf(notice.kind)},
        {QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.kind == NoticeKind::meeting ? 2 : 1)},
    };
    // Only the default action: a click on the notification itself opens the page; no button
    // label is needed, and services that draw it as a button get the Persian word.
    const QStringList actions{kDefaultAction, QStringLiteral("باز کردن")};
    // The order and exact types of these arguments form the signature of Notify, which is why the
    // numbers are cast: 0 asks for a new notification instead of replacing one, and -1 leaves the
    // expiry time to the service.
    call << QStringLiteral("Tarnik LMS") << uint(0) << m_desktopEntry << notice.heading << bodyText(notice.sentence)
         << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied because the reply arrives after show has returned, when the caller's notice may no
    // longer exist.
    const QString location = notice.location;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, location](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        const QDBusPendingReply<uint> reply = *pending;
        if (reply.isError()) {
            qCInfo(lcNotifications) << "notification not shown:" << reply.error().name();
            return;
        }
        m_locations.insert(reply.value(), location);
    });
}

void FreedesktopNotifier::setBadge(qint64 count)
{
    const QString uri = QStringLiteral("application://%1.desktop").arg(m_desktopEntry);
    QDBusMessage update
        = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(uri)),
                                     QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // A negative count is sent as 0 and hidden: -1 gives count 0 with count-visible false, while 3
    // gives 3 and true.
    update << uri
           << QVariantMap{{QStringLiteral("count"), qint64(qMax<qint64>(0, count))},
                          {QStringLiteral("count-visible"), count > 0}};
    m_bus.send(update);
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_locations.constFind(id);
    // Ids that are not in the table are ignored, since the service's signals can concern
    // notifications of other programs. The entry stays until the close signal removes it.
    if (it == m_locations.cend() || actionKey != kDefaultAction) {
        return;
    }
    emit activated(*it);
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    // Expired, dismissed or closed by a call: the entry goes in each case, so the table does not
    // grow over a long run.
    Q_UNUSED(reason)
    m_locations.remove(id);
}

} // namespace lms
