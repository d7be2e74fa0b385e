#pragma once

#include "AppExport.h"
#include "notifications/NotificationPolicy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lms {

class AppRouter;
class DesktopNotifier;
class LmsRepository;
class NotificationSettings;
class SessionNotifier;
class StudentAgenda;
class UnreadTicketsPoller;

// Turns what the client already fetches into desktop notifications while a student is signed
// in: it follows the unread count, the run-long meetings and purchases and the checkout's
// payment polling, asks the policy what to tell, hands that to the desktop, keeps the unread
// count on the program's icon, and opens the matching page when a notification is activated.
class LMS_APP_EXPORT NotificationCenter : public QObject {
    Q_OBJECT

public:
    struct Parts {
        LmsRepository &repository;
        SessionNotifier &session;
        AppRouter &router;
        UnreadTicketsPoller &unread;
        StudentAgenda &agenda;
        NotificationSettings &settings;
        DesktopNotifier &notifier;
        // Whether the student's window is the active one.
        std::function<bool()> windowActive;
        // Whether the idle lock holds.
        std::function<bool()> locked;
        // Raises the window on a location (the application's WindowActivation).
        std::function<void(const QString &)> open;
        NotificationPolicy::Clock clock = &QDateTime::currentDateTime;
        // How often meetings and due dates are looked at again; no request is made for it.
        std::chrono::milliseconds tickInterval = std::chrono::seconds(30);
    };

    // Under the idle lock every notice reads the same: one a minute at most says it.
    static constexpr std::chrono::seconds kLockedNoticeGap{60};

    explicit NotificationCenter(Parts parts, QObject *parent = nullptr);

    // Looks at meetings and due dates now.
    void tick();
    [[nodiscard]] ScreenState screen() const;

private:
    void followSession();
    void unreadAnswered(qint64 count);
    QCoro::Task<void> fetchTickets();
    void send(QList<Notice> notices);

    Parts m_parts;
    NotificationPolicy m_policy;
    QTimer m_tick;
    bool m_signedIn = false;
    qint64 m_lastUnread = -1;
    bool m_ticketsFetching = false;
    bool m_ticketsAgain = false;
    // When the last content-free notice went out under the idle lock.
    QDateTime m_lockedNoticeAt;
};

} // namespace lms
