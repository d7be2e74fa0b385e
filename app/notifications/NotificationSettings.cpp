/*
 * Keeps the notification switches and the record of what was already told in one INI file. A
 * switch is read as the stored choice if there is one, else as a default worked out at read time,
 * so the file holds only decisions. Each stored change is synced at once; a changed switch or due
 * state emits `changed`, while the told records are written silently.
 */
#include "notifications/NotificationSettings.h"

#include "paths/AppPaths.h"

namespace lms {

namespace {

// The part before the slash becomes the INI section, so switches and told records lie in separate
// sections.
QString keyOf(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::supportReply:
        return QStringLiteral("notifications/supportReplies");
    case NoticeKind::meeting:
        return QStringLiteral("notifications/meetings");
    case NoticeKind::installmentDue:
        return QStringLiteral("notifications/installmentReminder");
    case NoticeKind::installmentOverdue:
        return QStringLiteral("notifications/installmentOverdue");
    case NoticeKind::paymentVerdict:
        return QStringLiteral("notifications/paymentVerdicts");
    }
    return {};
}

// One entry per instalment: id 7 gives `told/reminder-7`, and its overdue mark is
// `told/overdue-7`, so neither overwrites the other.
QString reminderKey(qint64 installmentId)
{
    return QStringLiteral("told/reminder-%1").arg(installmentId);
}

QString overdueKey(qint64 installmentId)
{
    return QStringLiteral("told/overdue-%1").arg(installmentId);
}

} // namespace

QString NotificationSettings::defaultFile()
{
    return AppPaths::applicationSupport() + QStringLiteral("/settings.ini");
}

NotificationSettings::NotificationSettings(const QString &file, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat))
{
}

NotificationSettings::~NotificationSettings() = default;

bool NotificationSettings::enabled(NoticeKind kind) const
{
    const QVariant stored = m_settings->value(keyOf(kind));
    if (stored.isValid()) {
        return stored.toBool();
    }
    // With nothing stored the reminder follows m_installmentDue, so it can flip without any write.
    return kind == NoticeKind::installmentDue ? m_installmentDue : true;
}

void NotificationSettings::setEnabled(NoticeKind kind, bool on)
{
    const QVariant stored = m_settings->value(keyOf(kind));
    // A choice equal to the current default is still written when nothing is stored. Turning the
    // reminder on while an instalment is due pins it on after that instalment is paid.
    if (stored.isValid() && stored.toBool() == on) {
        return;
    }
    m_settings->setValue(keyOf(kind), on);
    m_settings->sync();
    emit changed();
}

void NotificationSettings::setInstallmentDue(bool due)
{
    if (m_installmentDue == due) {
        return;
    }
    m_installmentDue = due;
    emit changed();
}

std::optional<QDate> NotificationSettings::lastReminder(qint64 installmentId) const
{
    const QDate day = QDate::fromString(m_settings->value(reminderKey(installmentId)).toString(), Qt::ISODate);
    // A missing entry and an unreadable date both count as never reminded.
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

void NotificationSettings::setLastReminder(qint64 installmentId, QDate day)
{
    m_settings->setValue(reminderKey(installmentId), day.toString(Qt::ISODate));
    m_settings->sync();
}

bool NotificationSettings::overdueAnnounced(qint64 installmentId) const
{
    // A missing entry converts to false, so an instalment is unannounced until marked.
    return m_settings->value(overdueKey(installmentId)).toBool();
}

void NotificationSettings::setOverdueAnnounced(qint64 installmentId)
{
    m_settings->setValue(overdueKey(installmentId), true);
    m_settings->sync();
}

} // namespace lms
