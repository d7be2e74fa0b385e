#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lms {

class AppSecrets;

// The session's three credentials in the encrypted vault: the access token (bearer), the
// refresh token that renews it and the gate secret that keys request signatures. The access
// token and gate secret are the "hot" ones an idle lock drops; the refresh token outlives it.
// Beside them, the last known user, so a start without the server can keep the student signed in.
class TokenStore {
public:
    static inline const QString kTokenKey = QStringLiteral("zuvo_lms_token");
    static inline const QString kRefreshKey = QStringLiteral("zuvo_lms_refresh");
    static inline const QString kGateSecretKey = QStringLiteral("zuvo_lms_gate_secret");
    static inline const QString kLastUserKey = QStringLiteral("zuvo_lms_last_user");

    explicit TokenStore(AppSecrets &vault);

    [[nodiscard]] AppSecrets &vault() const { return *m_vault; }

    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<std::optional<QString>> readRefreshToken();
    QCoro::Task<void> saveRefreshToken(QString token);
    QCoro::Task<std::optional<QString>> readGateSecret();
    QCoro::Task<void> saveGateSecret(QString secret);
    // A signed-in or renewed session's credentials in one vault write, so the three always
    // belong to the same session; without a refresh token the stored one stays.
    QCoro::Task<void> saveSession(QString token, std::optional<QString> refreshToken, QString gateSecret);

    // The signed-in user's record as JSON text, written whenever the server confirms the session.
    QCoro::Task<std::optional<QString>> readLastUser();
    QCoro::Task<void> saveLastUser(QString userJson);

    // True when a non-empty refresh token is stored, so the session can renew without the user.
    QCoro::Task<bool> canSilentUnlock();
    // Sign-out: removes all three credentials and the last user, then forgets the vault key.
    QCoro::Task<void> clearToken();
    // Idle lock: removes the access token and gate secret, keeps the refresh token.
    QCoro::Task<void> lockHotSecrets();

private:
    AppSecrets *m_vault;
};

} // namespace lms
