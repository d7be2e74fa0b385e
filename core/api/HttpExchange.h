#pragma once

#include "api/HttpHeaders.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// One HTTP/1.1 request, on a new connection or on one an earlier exchange left open. Each phase
// has its own time limit; the TLS peer of a new connection is checked before a single request
// byte is written; nothing is ever sent twice behind the caller's back: a reused connection that
// fails fails the exchange.
class HttpExchange : public QObject {
    Q_OBJECT

public:
    enum class Phase { connecting, sending, receiving, done };
    enum class Failure { none, connectTimeout, sendTimeout, receiveTimeout, refusedPeer, tls, socket, protocol };

    struct Limits {
        std::chrono::milliseconds connect{0};
        std::chrono::milliseconds send{0};
        std::chrono::milliseconds receive{0};
    };

    // Decides whether the TLS peer of `host` may be used; `der` is empty without a certificate.
    using PeerCheck = std::function<bool(const QString &host, const QByteArray &der)>;

    HttpExchange(QSslConfiguration ssl, PeerCheck peerCheck, QObject *parent = nullptr);
    ~HttpExchange() override;

    // `reused` is an open connection to the same origin whose peer was checked when it was made;
    // without it a new connection is opened. `keepAlive` false closes the connection afterwards.
    void start(const QUrl &url, const QByteArray &requestBytes, Limits limits,
               std::unique_ptr<QSslSocket> reused = nullptr, bool keepAlive = false);
    // After a complete answer that leaves the connection fit for another request: the connection.
    // Otherwise null, and the connection is closed with the exchange.
    std::unique_ptr<QSslSocket> takeConnection();
    [[nodiscard]] bool reusedConnection() const { return m_reused; }

    [[nodiscard]] bool finished() const { return m_phase == Phase::done; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const HttpHeaders &headers() const { return m_headers; }
    [[nodiscard]] const QByteArray &body() const { return m_body; }

signals:
    void done();

private:
    void onConnectedOrEncrypted();
    void onBytesWritten();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();
    void restartTimer();
    bool parseHead();
    bool bodyComplete();
    [[nodiscard]] bool connectionReusable() const;
    void attach();
    void finish(Failure failure = Failure::none, const QString &text = {});

    QSslConfiguration m_ssl;
    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_timer;
    PeerCheck m_peerCheck;
    Limits m_limits;
    Phase m_phase = Phase::connecting;
    Failure m_failure = Failure::none;
    QString m_errorText;
    QString m_host;
    bool m_encrypted = false;
    bool m_reused = false;
    bool m_keepAlive = false;
    bool m_http11 = false;
    bool m_serverCloses = false;
    QByteArray m_request;
    qint64 m_written = 0;

    QByteArray m_buffer;
    bool m_headParsed = false;
    int m_status = 0;
    HttpHeaders m_headers;
    QByteArray m_body;
    std::optional<qint64> m_contentLength;
    bool m_chunked = false;
    bool m_surplus = false; // bytes after the answer: the connection's framing is lost
    bool m_closed = false;
};

} // namespace lms
