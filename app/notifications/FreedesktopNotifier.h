#pragma once

#include "AppExport.h"
#include "notifications/DesktopNotifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

namespace lms {

// org.freedesktop.Notifications on the session bus, with the "default" action, and the Unity
// launcher entry's count (read by KDE Plasma, Dock panels and others) as the badge.
class LMS_APP_EXPORT FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    // `desktopEntry` is the id of the program's .desktop file without ".desktop".
    FreedesktopNotifier(QDBusConnection bus, QString desktopEntry, QObject *parent = nullptr);

    void show(const Notice &notice) override;
    void setBadge(qint64 count) override;

    // The notifications shown and not yet closed, by the service's id.
    [[nodiscard]] int openCount() const { return static_cast<int>(m_locations.size()); }

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    [[nodiscard]] QString bodyText(const QString &sentence) const;

    QDBusConnection m_bus;
    QString m_desktopEntry;
    QHash<uint, QString> m_locations;
    // Until the service answers, bodies are escaped as if it read markup.
    bool m_bodyMarkup = true;
};

} // namespace lms
