#pragma once

#include "AppExport.h"
#include "notifications/NotificationSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class DesktopFilePicker;
class LmsRepository;
class NotificationSettings;
class SessionNotifier;

// The settings page: the display name, the profile picture, the mobile number, the switches of
// the desktop notifications and the shortcuts to payments and sign-out.
class LMS_APP_EXPORT SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application services")

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY userChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Null where the run keeps no notification settings (the page then leaves its section out).
    Q_PROPERTY(lms::NotificationSettings *notifications READ notifications CONSTANT)

public:
    SettingsViewModel(SessionNotifier &session, LmsRepository &repository, DesktopFilePicker &picker, AppRouter *router,
                      NotificationSettings *notifications = nullptr, QObject *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &name);
    // The avatar's initial comes from here: the user's name, or "Tarnik LMS".
    [[nodiscard]] QString avatarName() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] QString phone() const;
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] NotificationSettings *notifications() const { return m_notifications; }

    // Started from the page without waiting; tests wait on the tasks.
    Q_INVOKABLE void saveName();
    Q_INVOKABLE void changePicture();
    Q_INVOKABLE void openPayments();
    Q_INVOKABLE void logout();

    QCoro::Task<void> runSaveName();
    QCoro::Task<void> runChangePicture();

signals:
    void nameChanged();
    void userChanged();
    void errorTextChanged();
    void busyChanged();

private:
    void takeNameFromSession();
    void setErrorText(const QString &text);
    void setBusy(bool busy);

    QPointer<SessionNotifier> m_session;
    LmsRepository &m_repository;
    DesktopFilePicker &m_picker;
    QPointer<AppRouter> m_router;
    QPointer<NotificationSettings> m_notifications;
    QString m_name;
    QString m_sessionName;
    QString m_errorText;
    bool m_busy = false;
};

} // namespace lms
