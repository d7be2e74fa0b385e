#pragma once

#include "session/SessionState.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace lms {

class AppContainer;

struct SendOtpOutcome {
    bool needsName = false;
};

// The one place where the session is restored, signed in and out, locked and unlocked.
// Every change replaces the whole state and emits stateChanged; nothing navigates by itself.
class SessionNotifier : public QObject {
    Q_OBJECT

public:
    explicit SessionNotifier(AppContainer &container, QObject *parent = nullptr);

    [[nodiscard]] const SessionState &state() const { return m_state; }

    // Restores the saved session; never throws. Emits restoreFinished at the end, whatever the outcome.
    QCoro::Task<void> bootstrap();
    // None when the server call failed (the sentence is then in state().error).
    QCoro::Task<std::optional<SendOtpOutcome>> sendOtp(QString phone);
    QCoro::Task<void> verifyOtp(QString code, QString name, QString nationalId, QString phone);
    // Never throws; always ends the session locally.
    QCoro::Task<void> logout();
    void applyUser(const UserAccount &account);
    QCoro::Task<void> lockHotSession();
    QCoro::Task<void> unlockHotSession();
    // Asks the server about a session kept offline from the last run; never throws. Confirmed,
    // the notice goes; refused (401/403), the student signs in again; unreachable, it stays.
    QCoro::Task<void> confirmSession();

signals:
    void stateChanged();
    // The start-up restore is over: a sign-in after this one is the student's own.
    void restoreFinished();
    // The server confirmed a session kept offline: what pages showed from the cache is stale.
    void offlineSessionConfirmed();

private:
    QCoro::Task<void> restore();
    // After a connection-level failure at start: the last known user, unconfirmed.
    QCoro::Task<bool> keepOffline(QString reason);
    QCoro::Task<void> rememberUser(UserAccount user);
    void setState(SessionState state);
    QCoro::Task<void> persistSession(std::optional<QString> gateSecret, std::optional<QString> refreshToken,
                                     QString accessToken);

    AppContainer &m_container;
    SessionState m_state;
    bool m_confirming = false;
};

} // namespace lms
