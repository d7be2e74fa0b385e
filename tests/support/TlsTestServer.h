#pragma once

#include "api/HttpHeaders.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace lms::test {

// A development CA, a certificate for localhost and 127.0.0.1 signed by it, the pin of its
// key and an install secret, made by scripts/dev-certs into a temporary folder.
struct TestCertificates {
    std::shared_ptr<QTemporaryDir> dir;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QByteArray pin;
    QByteArray clientSecret;

    static TestCertificates generate();
    // The system trust store plus this CA.
    [[nodiscard]] QSslConfiguration clientConfiguration() const;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    HttpHeaders headers;
    QByteArray body;
};

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Close the connection without answering.
    bool reset = false;
    // Extra response headers, after the content type and before the length.
    QList<QPair<QByteArray, QByteArray>> headers{};
    // Keep the request unanswered until the test calls releaseHeld().
    bool hold = false;
    // Send the head and only this many body bytes, then leave the connection open and silent.
    qsizetype stallAfter = -1;
    // Keep the connection open for the client's next request instead of closing it.
    bool keepAlive = false;
    // With keepAlive: close the connection anyway this many milliseconds after the answer, without
    // saying so, as a server that ends idle connections does.
    int closeAfterMs = -1;
};

// An HTTPS/1.1 server on 127.0.0.1 with a system-chosen port, answering each request with
// what the test's handler says. It records every request it reads.
class TlsTestServer : public QObject {
    Q_OBJECT

public:
    explicit TlsTestServer(const TestCertificates &certificates, QObject *parent = nullptr);

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] const QList<RecordedRequest> &requests() const { return m_requests; }
    // Connections whose TLS handshake started, finished or not.
    [[nodiscard]] int connectionCount() const { return m_connections; }
    // Requests whose answer is held back (ScriptedReply::hold).
    [[nodiscard]] int heldCount() const { return static_cast<int>(m_held.size()); }
    // Answers every held request with its scripted reply; clients that left are skipped.
    void releaseHeld();

    std::function<ScriptedReply(const RecordedRequest &)> handler
        = [](const RecordedRequest &) { return ScriptedReply{}; };

private:
    void serve(QSslSocket *socket);
    static void write(QSslSocket *socket, const ScriptedReply &reply);

    QSslServer m_server;
    QList<RecordedRequest> m_requests;
    QList<QPair<QPointer<QSslSocket>, ScriptedReply>> m_held;
    int m_connections = 0;
};

} // namespace lms::test
