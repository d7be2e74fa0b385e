/*
 * Keeps the student's session state and moves it between signed out, signed in, kept offline and
 * locked. A change builds a whole SessionState and passes it to setState(), so a field not copied
 * over is reset. restore() runs at start and turns to keepOffline() when the server cannot be
 * reached; a later answer from the server then starts confirmSession(), which settles the kept
 * session. Sign-in fills the token store, and sign-out or a refused session clears it.
 */
#include "session/SessionNotifier.h"

#include "api/ApiClient.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "errors/Errors.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "startup/SessionActivity.h"
#include "storage/TokenStore.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcSession, "lms.session")

namespace {

// The catalogue, my courses and the unread-ticket count.
constexpr int kListsAfterRestore = 3;

// Carries the message alone: user and token stay at their defaults, so setting this state drops an
// account held before.
SessionState withError(const QString &error)
{
    SessionState s;
    s.error = error;
    return s;
}

// The server was not reached, or not trusted: nothing about the session itself was refused.
bool connectionLevel(const ApiException &e)
{
    switch (e.kind()) {
    case ApiErrorKind::connectionError:
    case ApiErrorKind::connectTimeout:
    case ApiErrorKind::sendTimeout:
    case ApiErrorKind::receiveTimeout:
    case ApiErrorKind::badCertificate:
        // A status means that the server did answer, so such a failure does not count as
        // connection level.
        return !e.status().has_value();
    default:
        return false;
    }
}

} // namespace

SessionNotifier::SessionNotifier(AppContainer &container, QObject *parent) : QObject(parent), m_container(container)
{
    // Any answer from the server while the session waits for confirmation confirms it.
    connect(&container.apiClient(), &ApiClient::serverAnswered, this, [this] {
        // An answer that arrives while a confirmation is running, such as the one to its own
        // request, must not start a second.
        if (m_state.offline && !m_confirming) {
            runDetached(confirmSession(), lcSession(), "session confirmation");
        }
    });
}

void SessionNotifier::setState(SessionState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<void> SessionNotifier::bootstrap()
{
    co_await restore();
    // Emitted after a failed restore as well, since restore() handles standard exceptions itself.
    emit restoreFinished();
}

QCoro::Task<void> SessionNotifier::restore()
{
    // Cleared after the handler: a coroutine cannot wait inside a catch block.
    bool clearTokens = false;
    std::optional<QString> offlineReason;
    try {
        TokenStore &tokens = m_container.tokenStore();
        ApiClient &api = m_container.apiClient();
        api.applyBaseUrl();
        if (!co_await api.ensureHotSession()) {
            // Without a hot session a token left in the store is of no use: it is cleared, and the
            // state stays as it was, with no error shown.
            if (co_await tokens.readToken()) {
                co_await tokens.clearToken();
            }
            co_return;
        }
        const std::optional<QString> token = co_await tokens.readToken();
        // The shell asks for its lists together once the account is back: their connections are
        // made while the account is fetched, not one round trip after it.
        api.preconnect(kListsAfterRestore - 1);
        const UserAccount user = co_await m_container.repository().me();
        SessionState restored;
        restored.user = user;
        restored.token = token;
        setState(restored);
        SessionActivity::ping();
        // Comes after setState(), so the shell does not wait for the write.
        co_await rememberUser(user);
        co_return;
    } catch (const ApiException &e) {
        const std::optional<int> status = e.status();
        qCInfo(lcSession) << "session not restored:" << e.what();
        // Only a refusal drops the tokens. After another failure, such as a 500, they stay for the
        // next start.
        clearTokens = status == 401 || status == 403;
        if (connectionLevel(e)) {
            offlineReason = ApiMessages::messageFrom(e);
        }
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "session not restored:" << e.what();
    }
    if (offlineReason && co_await keepOffline(*offlineReason)) {
        co_return;
    }
    if (clearTokens) {
        try {
            co_await m_container.tokenStore().clearToken();
        } catch (const std::exception &e) {
            qCWarning(lcSession) << "stored tokens could not be cleared:" << e.what();
        }
    }
}

QCoro::Task<bool> SessionNotifier::keepOffline(QString reason)
{
    try {
        TokenStore &tokens = m_container.tokenStore();
        const std::optional<QString> saved = co_await tokens.readLastUser();
        // Both a saved account and a possible silent unlock are needed. Otherwise restore() goes
        // on as if nothing had been kept.
        if (!saved || !co_await tokens.canSilentUnlock()) {
            co_return false;
        }
        SessionState kept;
        // Unreadable text throws, and the handler below treats it like a missing account.
        kept.user = UserAccount::fromJson(Json::parse(saved->toStdString()));
        kept.token = co_await tokens.readToken();
        kept.offline = reason;
        qCInfo(lcSession) << "server unreachable at start; the last session is kept until it answers";
        setState(kept);
        co_return true;
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "last user unreadable:" << e.what();
    }
    co_return false;
}

// Takes the account by value because applyUser() starts this detached, and the caller's object may
// be gone before the write ends.
QCoro::Task<void> SessionNotifier::rememberUser(UserAccount user)
{
    try {
        co_await m_container.tokenStore().saveLastUser(QString::fromStdString(user.toJson().dump()));
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "last user not stored:" << e.what();
    }
}

QCoro::Task<void> SessionNotifier::confirmSession()
{
    if (!m_state.offline || m_confirming) {
        co_return;
    }
    QPointer<SessionNotifier> self(this);
    // Set before the first wait, so a further answer from the server finds the confirmation
    // already running.
    m_confirming = true;
    bool refused = false;
    std::optional<QString> stillOffline;
    std::optional<UserAccount> confirmed;
    try {
        confirmed = co_await m_container.repository().me();
    } catch (const ApiException &e) {
        qCInfo(lcSession) << "session not confirmed:" << e.what();
        const std::optional<int> status = e.status();
        refused = status == 401 || status == 403;
        // Also set for a refusal; the order of the branches below lets `refused` win.
        stillOffline = ApiMessages::messageFrom(e);
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "session not confirmed:" << e.what();
        stillOffline = ApiMessages::messageFrom(std::current_exception());
    }
    // The notifier may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self) {
        co_return;
    }
    m_confirming = false;
    // The student signed out or in meanwhile: that state stands.
    if (!m_state.offline) {
        co_return;
    }
    if (confirmed) {
        // `offline` is left unset, which ends the waiting and stops further confirmations.
        SessionState online;
        online.user = confirmed;
        online.token = co_await m_container.tokenStore().readToken();
        setState(online);
        SessionActivity::ping();
        emit offlineSessionConfirmed();
        co_await rememberUser(*confirmed);
    } else if (refused) {
        co_await m_container.tokenStore().clearToken();
        setState(SessionState{});
    } else if (stillOffline != m_state.offline) {
        SessionState kept = m_state;
        kept.offline = stillOffline;
        setState(kept);
    }
}

QCoro::Task<std::optional<SendOtpOutcome>> SessionNotifier::sendOtp(QString phone)
{
    m_container.apiClient().applyBaseUrl();
    try {
        const SendOtpResult result = co_await m_container.repository().sendOtp(phone);
        SessionState next;
        next.user = m_state.user;
        next.token = m_state.token;
        setState(next);
        co_return SendOtpOutcome{result.needsName};
    } catch (const ApiException &e) {
        setState(withError(ApiMessages::messageFrom(e)));
    }
    // An empty result tells the caller that sending failed, with the reason in the state's error.
    // Exceptions other than ApiException pass through to the caller.
    co_return std::nullopt;
}

QCoro::Task<void> SessionNotifier::persistSession(std::optional<QString> gateSecret,
                                                  std::optional<QString> refreshToken, QString accessToken)
{
    // Throwing before saveSession() means that a sign-in without a gate secret stores no token;
    // verifyOtp() turns the exception into the state's error.
    if (!gateSecret || gateSecret->isEmpty()) {
        throw StateError(QStringLiteral("Server did not return a gate secret."));
    }
    co_await m_container.tokenStore().saveSession(accessToken, refreshToken, *gateSecret);
}

QCoro::Task<void> SessionNotifier::verifyOtp(QString code, QString name, QString nationalId, QString phone)
{
    std::optional<QString> failure;
    try {
        const std::optional<QString> givenName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        const std::optional<QString> givenId = nationalId.isEmpty() ? std::nullopt : std::optional<QString>(nationalId);
        const LoginResult result = co_await m_container.repository().verifyOtp(phone, code, givenName, givenId);
        if (!result.user || result.token.isEmpty()) {
            setState(withError(QStringLiteral("ورود ناموفق بود.")));
            co_return;
        }
        // Saved before the state changes, so a failed save ends in the error state and not in a
        // signed-in one. A failure to remember the user is merely logged.
        co_await persistSession(result.gateSecret, result.refreshToken, result.token);
        co_await rememberUser(*result.user);
        SessionState signedIn;
        signedIn.user = result.user;
        signedIn.token = result.token;
        setState(signedIn);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (failure) {
        setState(withError(*failure));
    }
}

QCoro::Task<void> SessionNotifier::logout()
{
    // A failed request does not stop the sign-out: the stored tokens are still cleared and the
    // state emptied.
    try {
        co_await m_container.repository().logout();
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "logout request failed:" << e.what();
    } catch (...) {
        qCInfo(lcSession) << "logout request failed";
    }
    try {
        co_await m_container.tokenStore().clearToken();
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "stored tokens could not be cleared:" << e.what();
    }
    setState(SessionState{});
}

void SessionNotifier::applyUser(const UserAccount &account)
{
    SessionState next;
    next.user = account;
    next.token = m_state.token;
    // Carried over so that an edited account does not pass for a confirmed session.
    next.offline = m_state.offline;
    setState(next);
    runDetached(rememberUser(account), lcSession(), "last user");
}

QCoro::Task<void> SessionNotifier::lockHotSession()
{
    if (!m_state.user) {
        co_return;
    }
    co_await m_container.apiClient().lockHotSession();
    // The token is left out and the user kept: the account stays visible, and unlockHotSession()
    // does nothing without a user.
    SessionState locked;
    locked.user = m_state.user;
    setState(locked);
}

QCoro::Task<void> SessionNotifier::unlockHotSession()
{
    if (!m_state.user) {
        co_return;
    }
    ApiClient &api = m_container.apiClient();
    if (co_await api.ensureHotSession()) {
        SessionState unlocked;
        unlocked.user = m_state.user;
        unlocked.token = co_await m_container.tokenStore().readToken();
        setState(unlocked);
        SessionActivity::ping();
        co_return;
    }
    // Reached only when ensureHotSession() answers false, which ends the session. If it throws,
    // the exception goes to the caller and the state stays locked.
    co_await m_container.tokenStore().clearToken();
    setState(SessionState{});
}

} // namespace lms
