#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

// Test side of the embedded server: starts the real lms-devserver process on a free port with a
// temporary data folder and talks to it over TLS with requests signed by the test's own HMAC code.
namespace lms::test {

using Json = nlohmann::ordered_json;

class DevServerProcess {
public:
    explicit DevServerProcess(const QStringList &extraArgs = {});
    ~DevServerProcess();

    bool started() const { return !m_origin.isEmpty(); }
    QString origin() const { return m_origin; }
    QString startError() const { return m_error; }
    QString installSecret() const { return m_installSecret; }
    QString caFile() const;
    // The server's data folder (media/ holds the lesson videos it serves).
    QString dataDir() const { return m_dataDir->path(); }

    // What the server wrote to its log (standard error) since the last call.
    QByteArray takeLog();
    bool running() const { return m_process.state() == QProcess::Running; }

    // The server goes away, as a network does; its data stays for `restart`.
    void stop();
    // The same server again, on the same port with the same data.
    bool restart();

private:
    void start(QStringList args);

    std::unique_ptr<QTemporaryDir> m_dataDir;
    QStringList m_args;
    QProcess m_process;
    QString m_origin;
    QString m_error;
    QString m_installSecret;
};

struct Reply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString networkError;

    QByteArray header(const QByteArray &name) const;
    Json json() const; // discarded value when the body is not JSON
};

struct MultipartField {
    QString name;
    QByteArray value;
    std::optional<QString> fileName;
};

// How a request is signed; every member defaults to the correct value.
struct SignOptions {
    std::optional<QByteArray> key; // HMAC key text
    std::optional<qint64> timestampShift; // seconds added to now
    std::optional<QByteArray> nonce;
    std::optional<QByteArray> signedBody; // bytes hashed instead of the sent body
    bool omitSigning = false;
};

class TestClient {
public:
    explicit TestClient(const DevServerProcess &server);

    // Session credentials; gate secret signs everything outside the install-secret paths.
    QString accessToken;
    QString refreshToken;
    QString gateSecret;

    Reply send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
               const SignOptions &sign = {}, const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
    Reply sendJson(const QByteArray &method, const QString &pathAndQuery, const Json &body,
                   const SignOptions &sign = {});
    Reply sendMultipart(const QString &path, const QList<MultipartField> &fields);
    // A plain unsigned request to an absolute URL or a path (browser pages, public files).
    Reply plain(const QByteArray &method, const QString &urlOrPath, const QByteArray &body = {},
                const QByteArray &contentType = {});

    // Signs in through the SMS code (signing up with a name and national ID for a new number).
    bool signIn(const QString &phone, const QString &otp = QStringLiteral("12345"));
    bool refresh();

    static QByteArray hmacHex(const QByteArray &key, const QByteArray &message);
    static QByteArray sha256Hex(const QByteArray &data);
    static QString canonicalMultipart(const QList<MultipartField> &fields);

private:
    Reply run(QNetworkRequest request, const QByteArray &method, const QByteArray &body);
    QByteArray keyFor(const QString &path) const;

    const DevServerProcess &m_server;
    QNetworkAccessManager m_network;
};

} // namespace lms::test
