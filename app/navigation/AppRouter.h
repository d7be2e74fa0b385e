#pragma once

#include "AppExport.h"
#include "routing/RouteTable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lms {

class SessionNotifier;

// The window's one router: the current location, the page it names, and the redirect that
// runs before every navigation and whenever the session changes. Pages only call go().
class LMS_APP_EXPORT AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router belongs to the application")

    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(Page page READ page NOTIFY locationChanged)
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY locationChanged)
    Q_PROPERTY(bool inShell READ inShell NOTIFY locationChanged)
    Q_PROPERTY(qint64 courseId READ courseId NOTIFY locationChanged)
    Q_PROPERTY(qint64 lessonId READ lessonId NOTIFY locationChanged)
    Q_PROPERTY(qint64 startSeconds READ startSeconds NOTIFY locationChanged)
    Q_PROPERTY(qint64 ticketId READ ticketId NOTIFY locationChanged)
    // The course location's `lesson` and `t`, null when absent or not numbers.
    Q_PROPERTY(QVariant lessonParam READ lessonParam NOTIFY locationChanged)
    Q_PROPERTY(QVariant startParam READ startParam NOTIFY locationChanged)

public:
    // The pages as QML sees them.
    enum Page {
        LoginPage = static_cast<int>(lms::Page::login),
        CatalogPage = static_cast<int>(lms::Page::catalog),
        LibraryPage = static_cast<int>(lms::Page::library),
        BookmarksPage = static_cast<int>(lms::Page::bookmarks),
        NotesPage = static_cast<int>(lms::Page::notes),
        MeetingsPage = static_cast<int>(lms::Page::meetings),
        SupportPage = static_cast<int>(lms::Page::support),
        NewTicketPage = static_cast<int>(lms::Page::newTicket),
        TicketDetailPage = static_cast<int>(lms::Page::ticketDetail),
        StatsPage = static_cast<int>(lms::Page::stats),
        SettingsPage = static_cast<int>(lms::Page::settings),
        PaymentsPage = static_cast<int>(lms::Page::payments),
        CourseDetailPage = static_cast<int>(lms::Page::courseDetail),
        ErrorPage = static_cast<int>(lms::Page::error),
    };
    Q_ENUM(Page)

    AppRouter(SessionNotifier &session, const QString &platformRoute, QObject *parent = nullptr);

    [[nodiscard]] QString location() const { return m_location; }
    [[nodiscard]] Page page() const { return static_cast<Page>(m_match.page); }
    [[nodiscard]] QString pageKey() const { return m_match.pageKey; }
    [[nodiscard]] bool inShell() const { return m_match.inShell; }
    [[nodiscard]] qint64 courseId() const { return m_match.courseId.value_or(0); }
    [[nodiscard]] qint64 lessonId() const { return m_match.lessonId.value_or(0); }
    [[nodiscard]] qint64 startSeconds() const { return m_match.startSeconds.value_or(0); }
    [[nodiscard]] qint64 ticketId() const { return m_match.ticketId.value_or(0); }
    [[nodiscard]] QVariant lessonParam() const { return m_match.lessonId ? QVariant(*m_match.lessonId) : QVariant(); }
    [[nodiscard]] QVariant startParam() const
    {
        return m_match.startSeconds ? QVariant(*m_match.startSeconds) : QVariant();
    }
    [[nodiscard]] const RouteMatch &match() const { return m_match; }

    // Replaces the current location, after the redirect rules.
    Q_INVOKABLE void go(const QString &location);
    // A location asked from outside the window (a link, a later start): opened now when the
    // student is signed in, else once the restore or the login page signs him in.
    void open(const QString &location);
    // One sentence for the student about a request from outside (a refused link).
    void tell(const QString &message) { emit noticeRequested(message); }

signals:
    void locationChanged();
    void noticeRequested(const QString &message);

private:
    void settle(const QString &wanted);

    QPointer<SessionNotifier> m_session;
    // The start location the login page stood in for; opened if the start-up restore signs in.
    QString m_startLocation;
    // A location asked from outside while nobody was signed in; kept until someone is.
    QString m_requestedLocation;
    QString m_location;
    RouteMatch m_match;
};

} // namespace lms
