/*
 * Carries API requests from signing to answer, retrying and renewing the session on the way.
 * send() has prepareRequest() sign each attempt inside the request queue, then transmits outside
 * it, so requests can overlap on the network. Connection failures loop back with a growing pause;
 * what remains goes through the failure queue to handleFailure(), which may renew the tokens and
 * replay the request. The token store is the shared source of secrets: a renewal writes them there
 * and later steps read them back. m_refreshing marks a renewal in progress, and m_alive lets a
 * suspended send() notice that the client is gone.
 */
#include "api/ApiClient.h"

#include "errors/Errors.h"
#include "lms/BuildConfig.h"
#include "pinning/ApiPins.h"
#include "startup/SessionActivity.h"
#include "storage/TokenStore.h"

#include <QCoroTimer>
#include <QLoggingCategory>

namespace lms {

Q_LOGGING_CATEGORY(lcApi, "lms.api")

namespace {

// Whether a request may ride on a connection kept from an earlier one. A retry and the token
// renewal go out on a new connection of their own, closed after the answer: a retry must not
// meet the connection that just failed, and a renewal must not wait behind other requests.
enum class Connection { reuse, fresh };

// The one way a request is signed: the default headers and the signature over its method, path
// and body (with the session's gate secret, or the install secret when `gate` is none). An Accept
// the caller chose is kept.
void signInto(ApiRequest &request, const QString &path, const std::optional<QString> &gate, Connection connection)
{
    // Copied before the loop, which may overwrite the header with the default one.
    const std::optional<QByteArray> callerAccept = request.headers.value("accept");
    for (const auto &[name, value] : AppGate::signedHeaders(AppGate::bodyForSign(request.body).bytes,
                                                            QString::fromLatin1(request.method), path, gate)) {
        request.headers.set(name, value);
    }
    if (connection == Connection::fresh) {
        request.headers.set("connection", "close");
    } else {
        // Removed explicitly, so a value left by the caller or the default headers cannot decide
        // how the connection is used.
        request.headers.remove("connection");
    }
    if (callerAccept) {
        request.headers.set("accept", *callerAccept);
    }
}

QString fromView(std::string_view text)
{
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Paths for which a 401 goes straight back to the caller instead of starting a renewal. The match
// is by substring, so "/api/auth/login" is covered by "/auth/login".
bool isRenewalExempt(const QString &path)
{
    for (const char *exempt : {"/auth/login", "/auth/register", "/auth/refresh", "/auth/password/set"}) {
        if (path.contains(QLatin1String(exempt))) {
            return true;
        }
    }
    return false;
}

bool present(const std::optional<QString> &text)
{
    // An empty stored value counts as missing.
    return text && !text->isEmpty();
}

} // namespace

ApiClientOptions ApiClientOptions::fromBuildSettings()
{
    ApiClientOptions options;
    options.baseUrl = QUrl(fromView(build::apiBaseUrl));
    // No `ssl`: the transport takes the build's trust on its first connection.
    return options;
}

ApiClient::ApiClient(TokenStore &tokens, ApiClientOptions options, QObject *parent)
    : QObject(parent), m_tokens(tokens), m_options(std::move(options)), m_baseUrl(m_options.baseUrl),
      m_transport(m_options.ssl)
{
}

ApiClient::~ApiClient()
{
    *m_alive = false;
}

// Keeps the address requests go to and the host given to the key pinning in step.
void ApiClient::applyBaseUrl()
{
    m_baseUrl = m_options.baseUrl;
    ApiPins::setPinnedHost(m_baseUrl.host());
}

void ApiClient::preconnect(int count)
{
    // Without kept connections each request opens its own, so one opened ahead would go unused.
    if (m_options.keepConnections) {
        m_transport.preconnect(m_baseUrl, count, m_options.limits.connect);
    }
}

QCoro::Task<std::optional<QString>> ApiClient::readAccessToken()
{
    co_return co_await m_tokens.readToken();
}

QCoro::Task<void> ApiClient::lockHotSession()
{
    co_await m_tokens.lockHotSecrets();
}

QCoro::Task<std::optional<ApiClient::HotSecrets>> ApiClient::hotSecrets()
{
    // Each read decrypts the vault file; the answer carries what was read so callers need not read again.
    auto token = co_await m_tokens.readToken();
    auto gate = co_await m_tokens.readGateSecret();
    // Both are needed: the gate secret signs the request and the token authorises it. With either
    // one missing, a renewal is tried, but only if the store can be unlocked silently; otherwise
    // the answer is none, without any network traffic.
    if (!(present(token) && present(gate))) {
        if (!co_await m_tokens.canSilentUnlock()) {
            co_return std::nullopt;
        }
        if (!co_await refreshAccessTokenInternal()) {
            co_return std::nullopt;
        }
        // The renewal returns only success or failure and leaves the new values in the store, so
        // they are read again.
        token = co_await m_tokens.readToken();
        gate = co_await m_tokens.readGateSecret();
    }
    co_return HotSecrets{token, gate.value_or(QString())};
}

QCoro::Task<bool> ApiClient::ensureHotSession()
{
    const auto secrets = co_await hotSecrets();
    co_return secrets.has_value();
}

QCoro::Task<bool> ApiClient::refreshAccessToken()
{
    co_return co_await refreshAccessTokenInternal();
}

QCoro::Task<bool> ApiClient::refreshAccessTokenInternal()
{
    const auto refreshToken = co_await m_tokens.readRefreshToken();
    // Without a refresh token there is nothing to exchange, so no request is made.
    if (!refreshToken) {
        co_return false;
    }
    // While this is set, shouldRefresh() answers false, so a 401 judged in the meantime does not
    // start a second renewal. Every way out below clears it, exceptions included; left set, it
    // would block all later renewals after a 401.
    m_refreshing = true;
    try {
        // Its own exchange, outside the request and failure queues: a renewal never waits
        // behind the request that needed it.
        ApiRequest renewal = ApiRequest::withJson("POST", QStringLiteral("/api/auth/refresh"),
                                                  Json{{"refresh_token", refreshToken->toStdString()}});
        // Signed with the install secret, because a renewal may be running precisely when the
        // session's gate secret is missing.
        signInto(renewal, AppGate::requestPath(HttpTransport::urlFor(m_baseUrl, renewal)), std::nullopt,
                 Connection::fresh);
        const ApiResponse response = co_await m_transport.transmit(m_baseUrl, renewal, TransportLimits::none());

        const Json &body = response.body;
        // A body that is not an object, an absent key and a value that is not a string all count
        // as missing, so an odd answer becomes a failed renewal instead of a JSON exception.
        const auto textOf = [&body](const char *key) -> std::optional<QString> {
            if (!body.is_object()) {
                return std::nullopt;
            }
            const auto it = body.find(key);
            if (it == body.end() || !it->is_string()) {
                return std::nullopt;
            }
            return jsonText(*it);
        };
        const auto token = textOf("token");
        const auto refresh = textOf("refresh_token");
        const auto gate = textOf("gate_secret");
        // The three values are saved together or not at all; an incomplete answer leaves the
        // stored session as it was. The flag is cleared only after the save, so the new tokens are
        // in place by then.
        if (token && refresh && present(gate)) {
            co_await m_tokens.saveSession(*token, *refresh, *gate);
            m_refreshing = false;
            co_return true;
        }
        m_refreshing = false;
        co_return false;
    } catch (...) {
        m_refreshing = false;
        throw;
    }
}

QCoro::Task<HeaderList> ApiClient::signedRequestHeaders(QString method, QString path, QByteArray bodyBytes)
{
    // Paths signed with the install secret need no session, so they neither read the store nor
    // trigger a renewal. The access token is not among the returned headers; the caller adds it.
    std::optional<QString> gate;
    if (!AppGate::usesInstallSecret(path)) {
        SessionActivity::ping();
        const auto secrets = co_await hotSecrets();
        if (!secrets) {
            throw StateError(QStringLiteral("Session gate secret missing. Sign in again."));
        }
        gate = secrets->gateSecret;
    }
    co_return AppGate::signedHeaders(bodyBytes, method, path, gate);
}

QCoro::Task<ApiRequest> ApiClient::prepareRequest(ApiRequest request)
{
    // Taken from the full URL, so the signature covers the path as it is sent under the base URL.
    const QString path = AppGate::requestPath(HttpTransport::urlFor(m_baseUrl, request));

    std::optional<QString> gate;
    std::optional<QString> token;
    if (AppGate::usesInstallSecret(path)) {
        // The token is optional on these paths: it is attached when stored, and its absence does
        // not start a renewal, so signing in works without a session.
        token = co_await m_tokens.readToken();
    } else {
        SessionActivity::ping();
        const auto secrets = co_await hotSecrets();
        if (!secrets) {
            // This kind with a state cause is not retried by shouldRetry(), so the caller gets it
            // without the retry pauses.
            throw ApiException(
                ApiErrorKind::cancelled, request, std::nullopt,
                {ApiUnderlyingError::Type::state, QStringLiteral("Session gate secret missing. Sign in again.")},
                QStringLiteral("Session expired. Sign in again."));
        }
        gate = secrets->gateSecret;
        token = secrets->accessToken;
    }
    try {
        const bool fresh = request.retryAttempt > 0 || !m_options.keepConnections;
        signInto(request, path, gate, fresh ? Connection::fresh : Connection::reuse);
    } catch (const StateError &e) {
        // send() catches ApiException only; a StateError left as it is would skip its failure
        // handling.
        throw ApiException(ApiErrorKind::unknown, request, std::nullopt, {ApiUnderlyingError::Type::state, e.message()},
                           e.message());
    }
    if (present(token)) {
        // Added after signing: the signature is made from the method, path, body and gate secret,
        // not from the token.
        request.headers.set("Authorization", "Bearer " + token->toUtf8());
    }
    co_return request;
}

bool ApiClient::shouldRetry(const ApiException &error)
{
    // These kinds are retried whatever their cause. Anything else depends on the underlying error,
    // so a plain error status from the server is not repeated.
    switch (error.kind()) {
    case ApiErrorKind::connectionError:
    case ApiErrorKind::connectTimeout:
    case ApiErrorKind::sendTimeout:
    case ApiErrorKind::receiveTimeout:
        return true;
    default:
        break;
    }
    const ApiUnderlyingError &cause = error.underlying();
    if (cause.type == ApiUnderlyingError::Type::socket) {
        return true;
    }
    if (cause.type == ApiUnderlyingError::Type::protocol) {
        // Protocol errors are told apart only by their text, compared in lower case; one that
        // mentions none of these phrases is final.
        const QString text = cause.text.toLower();
        return text.contains(QLatin1String("connection closed")) || text.contains(QLatin1String("connection reset"))
            || text.contains(QLatin1String("broken pipe"));
    }
    return false;
}

bool ApiClient::shouldRefresh(const ApiException &error) const
{
    // A 401 is worth a renewal only if the path is not one of the sign-in ones and no renewal is
    // already running.
    return error.status() == 401 && !isRenewalExempt(error.request().path) && !m_refreshing;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request)
{
    // The coroutine can outlive the client, so it holds its own share of the flag and checks it
    // before touching members after a wait.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<ApiException> failure;
    for (;;) {
        try {
            // The request half runs one request at a time, in issue order. The job is a named
            // function on purpose: GCC 12 destroys a lambda temporary in a co_await twice.
            const std::function<QCoro::Task<ApiRequest>()> prepare
                = [this, request] { return prepareRequest(request); };
            ApiRequest prepared = co_await m_requestQueue.enqueue<ApiRequest>(prepare);
            ApiResponse response = co_await m_transport.transmit(m_baseUrl, std::move(prepared), m_options.limits);
            if (*alive) {
                emit serverAnswered();
            }
            co_return response;
        } catch (const ApiException &e) {
            // Kept outside the handler because C++ does not allow co_await inside a catch block,
            // and the retry has to wait.
            failure = e;
        }
        // retryAttempt runs from 0 to 2, so a request is sent at most three times in this loop.
        if (!shouldRetry(*failure) || request.retryAttempt >= 2) {
            break;
        }
        const int attempt = request.retryAttempt;
        qCInfo(lcApi) << "retrying" << request.method << loggablePath(request.path)
                      << "after a connection failure, attempt" << attempt + 1;
        // With the default step, the pauses are 220 ms and then 440 ms.
        co_await QCoro::sleepFor(m_options.retryStep * (attempt + 1));
        // The client was released while this request waited: it ends with its last failure.
        if (!*alive) {
            throw *failure;
        }
        // Stored in the request itself, so prepareRequest() sees a retry and chooses a fresh
        // connection. Each pass also signs again from the unsigned original.
        request.retryAttempt = attempt + 1;
    }
    // A replay is awaited by a job of the failure queue, so it ends here rather than queueing
    // another job and waiting for it. This also limits a request to one renewal after a 401.
    if (request.replayedAfterRenewal) {
        throw *failure;
    }
    const ApiException initial = *failure;
    const std::function<QCoro::Task<ApiResponse>()> handle
        = [this, request, initial] { return handleFailure(request, initial); };
    // Failures that no renewal can help pass through here too; handleFailure() throws them back
    // unchanged.
    ApiResponse response = co_await m_failureQueue.enqueue<ApiResponse>(handle);
    if (*alive) {
        emit serverAnswered();
    }
    co_return response;
}

QCoro::Task<ApiResponse> ApiClient::handleFailure(ApiRequest request, ApiException failure)
{
    if (!shouldRefresh(failure)) {
        throw failure;
    }
    try {
        if (!co_await refreshAccessTokenInternal()) {
            throw failure;
        }
        const auto token = co_await m_tokens.readToken();
        ApiRequest replay = request;
        replay.replayedAfterRenewal = true;
        replay.headers.set("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
        // A signature belongs to a single transmission; send() signs the replay anew.
        replay.headers.remove("X-Tarnik-Sign");
        replay.headers.remove("X-Tarnik-Ts");
        replay.headers.remove("X-Tarnik-Nonce");
        // The copy keeps retryAttempt: a request whose 401 came on its third transmission has no
        // connection retries left for the replay.
        co_return co_await send(std::move(replay));
    } catch (...) {
        // Whatever goes wrong during the renewal or the replay, the caller gets the failure that
        // led to it, not the later one.
        throw failure;
    }
}

} // namespace lms
