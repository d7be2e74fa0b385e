#include "TlsTestServer.h"

#include "TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace lms::test {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

TestCertificates TestCertificates::generate()
{
    TestCertificates c;
    c.dir = std::make_shared<QTemporaryDir>();
    const int rc = QProcess::execute(QStringLiteral("bash"),
                                     {sourceDir() + QStringLiteral("/scripts/dev-certs"), c.dir->path()});
    if (rc != 0) {
        throw std::runtime_error("scripts/dev-certs failed");
    }
    c.ca = QSslCertificate(readFile(c.dir->filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    c.server = QSslCertificate(readFile(c.dir->filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    c.serverKey = QSslKey(readFile(c.dir->filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    c.pin = readFile(c.dir->filePath(QStringLiteral("pin.txt"))).trimmed();
    c.clientSecret = readFile(c.dir->filePath(QStringLiteral("client_secret.txt"))).trimmed();
    return c;
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(ca);
    return configuration;
}

TlsTestServer::TlsTestServer(const TestCertificates &certificates, QObject *parent) : QObject(parent)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain({certificates.server, certificates.ca});
    configuration.setPrivateKey(certificates.serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++m_connections; });
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections()) {
            serve(qobject_cast<QSslSocket *>(m_server.nextPendingConnection()));
        }
    });
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test server cannot listen");
    }
}

void TlsTestServer::serve(QSslSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.set(name, value);
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
        }
        if (buffer->size() < headerEnd + 4 + contentLength) {
            return;
        }
        request.body = buffer->mid(headerEnd + 4, contentLength);
        buffer->clear();
        m_requests.append(request);

        const ScriptedReply reply = handler(request);
        if (reply.reset) {
            socket->abort();
            return;
        }
        if (reply.hold) {
            m_held.append({QPointer<QSslSocket>(socket), reply});
            return;
        }
        write(socket, reply);
    });
}

void TlsTestServer::write(QSslSocket *socket, const ScriptedReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += reply.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (reply.stallAfter >= 0) {
        socket->write(out + reply.body.left(reply.stallAfter));
        return;
    }
    out += reply.body;
    socket->write(out);
    if (!reply.keepAlive) {
        socket->disconnectFromHost();
    } else if (reply.closeAfterMs >= 0) {
        QTimer::singleShot(reply.closeAfterMs, socket, [socket] { socket->disconnectFromHost(); });
    }
}

void TlsTestServer::releaseHeld()
{
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, reply] : held) {
        if (socket) {
            ScriptedReply answer = reply;
            answer.hold = false;
            write(socket, answer);
        }
    }
}

} // namespace lms::test
