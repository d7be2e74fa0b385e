#pragma once

#include "api/HttpHeaders.h"

#include <QByteArray>
#include <QList>
#include <QObject>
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

    std::function<ScriptedReply(const RecordedRequest &)> handler
        = [](const RecordedRequest &) { return ScriptedReply{}; };

private:
    void serve(QSslSocket *socket);

    QSslServer m_server;
    QList<RecordedRequest> m_requests;
    int m_connections = 0;
};

} // namespace lms::test
