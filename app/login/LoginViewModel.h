#pragma once

#include "AppExport.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

class SessionNotifier;

// The login card's state and its two actions. It never navigates: a signed-in session makes
// the router leave the login page.
class LMS_APP_EXPORT LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its login page")

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString nationalId READ nationalId WRITE setNationalId NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(bool signupMode READ signupMode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    enum Field { NameField, NationalIdField, PhoneField, CodeField };
    Q_ENUM(Field)

    explicit LoginViewModel(SessionNotifier &session, QObject *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString nationalId() const { return m_nationalId; }
    [[nodiscard]] QString phone() const { return m_phone; }
    [[nodiscard]] QString code() const { return m_code; }
    void setName(const QString &value);
    void setNationalId(const QString &value);
    void setPhone(const QString &value);
    void setCode(const QString &value);

    [[nodiscard]] bool codeSent() const { return m_codeSent; }
    [[nodiscard]] bool signupMode() const { return m_codeSent && m_needsName; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString title() const { return QStringLiteral("Tarnik LMS"); }
    [[nodiscard]] QString subtitle() const;
    // The local validation message when there is one, else the session's error.
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString buttonLabel() const;

    // The button: the send path before a code was sent, the verify path afterwards.
    Q_INVOKABLE void submit();
    QCoro::Task<void> sendCode();
    QCoro::Task<void> verify();

signals:
    void changed();
    // The view moves the keyboard focus to this field.
    void focusRequested(lms::LoginViewModel::Field field);

private:
    void normaliseDigitBuffers();

    QPointer<SessionNotifier> m_session;
    QString m_name;
    QString m_nationalId;
    QString m_phone;
    QString m_code;
    QString m_localError;
    bool m_codeSent = false;
    bool m_needsName = false;
    bool m_busy = false;
};

} // namespace lms
