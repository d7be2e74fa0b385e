#pragma once

#include "api/ApiException.h"
#include "api/ApiRequest.h"
#include "api/HttpTransport.h"
#include "async/SerialQueue.h"
#include "signing/AppGate.h"

#include <QCoroTask>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>

namespace lms {

class TokenStore;

struct ApiClientOptions {
    QUrl baseUrl;
    // None is the build's trust (buildTrust()), set up on the first connection: even an empty
    // QSslConfiguration loads the TLS library.
    std::optional<QSslConfiguration> ssl;
    TransportLimits limits;
    // The pauses before the first and second connection-level retry.
    std::chrono::milliseconds retryStep{220};
    // Requests ride on connections kept from earlier ones; off, each request has a connection of
    // its own (measurements compare the two).
    bool keepConnections = true;

    // The build settings: LMS_API_BASE_URL, and the build's trust.
    static ApiClientOptions fromBuildSettings();
};

// The one HTTP client of the application for the platform server: signs every request,
// attaches the access token, pins the API host's key, retries connection failures twice,
// renews an expired token once and replays the request.
class ApiClient : public QObject {
    Q_OBJECT

public:
    explicit ApiClient(TokenStore &tokens, ApiClientOptions options = ApiClientOptions::fromBuildSettings(),
                       QObject *parent = nullptr);
    ~ApiClient() override;

    // Sends a request through the whole chain; throws ApiException.
    QCoro::Task<ApiResponse> send(ApiRequest request);

    void applyBaseUrl();
    [[nodiscard]] QUrl baseUrl() const { return m_baseUrl; }
    // Opens connections ahead of `count` requests that are about to run side by side.
    void preconnect(int count);

    QCoro::Task<bool> ensureHotSession();
    QCoro::Task<void> lockHotSession();
    QCoro::Task<std::optional<QString>> readAccessToken();
    // The renewal, for the stream proxy's own requests.
    QCoro::Task<bool> refreshAccessToken();
    // Signing headers for a request the caller sends itself.
    QCoro::Task<HeaderList> signedRequestHeaders(QString method, QString path, QByteArray bodyBytes = {});

    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] HttpTransport &transport() { return m_transport; }

    static bool shouldRetry(const ApiException &error);
    [[nodiscard]] bool shouldRefresh(const ApiException &error) const;

signals:
    // A request was answered by the server: the network and the server are there again.
    void serverAnswered();

private:
    struct HotSecrets {
        std::optional<QString> accessToken;
        QString gateSecret;
    };
    // The stored access token and gate secret, renewed first when missing; none when they cannot be.
    QCoro::Task<std::optional<HotSecrets>> hotSecrets();
    QCoro::Task<ApiRequest> prepareRequest(ApiRequest request);
    QCoro::Task<ApiResponse> handleFailure(ApiRequest request, ApiException failure);
    QCoro::Task<bool> refreshAccessTokenInternal();

    TokenStore &m_tokens;
    ApiClientOptions m_options;
    QUrl m_baseUrl;
    HttpTransport m_transport;
    SerialQueue m_requestQueue;
    SerialQueue m_failureQueue;
    bool m_refreshing = false;
    // Cleared first thing on destruction: a request still waiting to retry holds a copy and ends.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lms
