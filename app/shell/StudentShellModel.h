#pragma once

#include "AppExport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class SessionNotifier;
class ShellState;
class UnreadTicketsPoller;

// What the student's frame shows for the current location: the selected sidebar entry, the
// heading, whether search and back apply, the profile, and the unread dot. Lives with the shell
// and watches the unread count while it does.
class LMS_APP_EXPORT StudentShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application services")

    Q_PROPERTY(QVariantList destinations READ destinations NOTIFY unreadChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY locationChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY headingChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString roleLabel READ roleLabel CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY locationChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY locationChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY unreadChanged)
    Q_PROPERTY(QString offlineNotice READ offlineNotice NOTIFY userChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString creditText READ creditText CONSTANT)
    Q_PROPERTY(QString creditUrl READ creditUrl CONSTANT)

public:
    StudentShellModel(AppRouter &router, SessionNotifier &session, ShellState &state, UnreadTicketsPoller &unread,
                      QObject *parent = nullptr);
    ~StudentShellModel() override;

    [[nodiscard]] QVariantList destinations() const;
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QString heading() const;
    [[nodiscard]] QString userName() const;
    [[nodiscard]] QString roleLabel() const { return QStringLiteral("دانشجو"); }
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] bool searchEnabled() const;
    [[nodiscard]] QString searchText() const;
    [[nodiscard]] bool hasBack() const;
    [[nodiscard]] bool hasUnread() const;
    // Empty while the server has confirmed the session; else why the pages come from the cache.
    [[nodiscard]] QString offlineNotice() const;
    [[nodiscard]] QString versionLine() const { return QStringLiteral("نسخه 1.0.0"); }
    [[nodiscard]] static QString creditText();
    [[nodiscard]] static QString creditUrl();

    // A sidebar entry was chosen.
    Q_INVOKABLE void select(int position);
    // Every edit of the search field; ignored where the search does not apply.
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void logout();
    // The offline notice's button: asks the server about the session again.
    Q_INVOKABLE void retryConnection();

signals:
    void locationChanged();
    void headingChanged();
    void userChanged();
    void searchTextChanged();
    void unreadChanged();

private:
    [[nodiscard]] QString path() const;

    QPointer<AppRouter> m_router;
    QPointer<SessionNotifier> m_session;
    QPointer<ShellState> m_state;
    QPointer<UnreadTicketsPoller> m_unread;
};

} // namespace lms
