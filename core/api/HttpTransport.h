#pragma once

#include "api/ApiRequest.h"
#include "api/HttpConnectionPool.h"
#include "api/HttpExchange.h"

#include <QCoroTask>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lms {

// Time limits of one exchange: until the connection is up, while the body goes out, and
// while waiting for or reading the answer. Zero means no limit.
struct TransportLimits {
    std::chrono::milliseconds connect{20'000};
    std::chrono::milliseconds send{600'000};
    std::chrono::milliseconds receive{600'000};

    static TransportLimits none()
    {
        return {std::chrono::milliseconds{0}, std::chrono::milliseconds{0}, std::chrono::milliseconds{0}};
    }
};

// Sends one request over HTTPS and turns every outcome into an ApiResponse (2xx) or an
// ApiException with its kind. Connections are kept for the next request to the same origin,
// except for a request that says "Connection: close", which gets a new connection of its own
// that is closed afterwards. The API host's certificate pin is checked once TLS is established
// on a new connection, before any request byte is sent. Redirects are not followed: a
// redirected request would carry the bearer token and signature elsewhere.
class HttpTransport : public QObject {
    Q_OBJECT

public:
    // No `ssl` is the build's trust, set up when the first connection is made.
    explicit HttpTransport(std::optional<QSslConfiguration> ssl, QObject *parent = nullptr);

    QCoro::Task<ApiResponse> transmit(QUrl baseUrl, ApiRequest request, TransportLimits limits);

    // The absolute URL of a request: base URL, path and encoded query (or the path itself
    // when it is an absolute URL).
    static QUrl urlFor(const QUrl &baseUrl, const ApiRequest &request);
    // The bytes on the wire: request line, headers, and the body as serialised once.
    static QByteArray encode(const QUrl &url, const ApiRequest &request);
    // The sentence a failure of the HTTP layer carries as its message, which the student reads
    // when nothing more specific applies: an answer outside 2xx without a message of the
    // server's, or an exchange that ended without a usable answer.
    static QString statusSentence(int status);
    static QString exchangeSentence(HttpExchange::Failure failure);

    [[nodiscard]] QSslConfiguration sslConfiguration() const;
    [[nodiscard]] HttpConnectionPool &connections() { return m_pool; }
    // Opens `count` connections to the base URL's origin ahead of requests that will run side by
    // side, so that they do not each wait for a TCP and a TLS handshake. Each is pinned like any
    // other and kept in the pool when its handshake succeeds; failures are dropped silently.
    void preconnect(const QUrl &baseUrl, int count, std::chrono::milliseconds connectLimit);
    // Whether the request asks for its connection to be closed after the answer.
    static bool closesConnection(const ApiRequest &request);
    // The key of the pool: scheme, host and port.
    static QString originOf(const QUrl &url);

private:
    std::optional<QSslConfiguration> m_ssl;
    HttpConnectionPool m_pool;
};

} // namespace lms
