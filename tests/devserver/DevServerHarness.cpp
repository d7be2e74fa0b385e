/*
 * Starts the server executable as a child process and sends it HTTPS requests signed with code of
 * its own. DevServerProcess waits for the origin the child prints and keeps the arguments, so a
 * restart gets the same port and data folder. TestClient holds a reference to that process for
 * origin, secret and CA path, so the process must outlive it. Its request calls end in run(),
 * which blocks until the reply finishes and copies it out. signIn() and refresh() store the
 * credentials that later send() calls use for signature and bearer header.
 */
#include "DevServerHarness.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace lms::test {

namespace {

QString devcertsFile(const char *name)
{
    return QStringLiteral(LMS_TEST_DEVCERTS_DIR "/") + QLatin1String(name);
}

QByteArray toHex(const unsigned char *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).toHex();
}

} // namespace

DevServerProcess::DevServerProcess(const QStringList &extraArgs) : m_dataDir(std::make_unique<QTemporaryDir>())
{
    QFile secret(devcertsFile("client_secret.txt"));
    if (secret.open(QIODevice::ReadOnly)) {
        // Trimmed because a line break at the end of the file would otherwise become part of the
        // HMAC key.
        m_installSecret = QString::fromUtf8(secret.readAll()).trimmed();
    }
    m_args = QStringList{QStringLiteral("--data-dir"),      m_dataDir->path(),
                         QStringLiteral("--cert"),          devcertsFile("server.pem"),
                         QStringLiteral("--key"),           devcertsFile("server.key"),
                         QStringLiteral("--client-secret"), devcertsFile("client_secret.txt")};
    m_args << extraArgs;
    // The port stays out of m_args because restart() puts the known port before the same
    // arguments; 0 asks the system for a free one.
    start(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + m_args);
}

// Blocks until the origin is printed, the process ends or 120 seconds pass. In the last two cases
// m_origin stays empty, which started() reports as failure, and m_error keeps the output seen.
void DevServerProcess::start(QStringList args)
{
    m_origin.clear();
    m_error.clear();
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(QStringLiteral(LMS_DEVSERVER_BIN), args);
    const QDeadlineTimer deadline(120000);
    QByteArray seen;
    static const QRegularExpression line(QStringLiteral("listening on (https://\\S+)"));
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // The short wait lets the loop recheck the deadline and the process state. Output is
        // collected in seen because one read may end in the middle of the announcement.
        m_process.waitForReadyRead(200);
        seen += m_process.readAllStandardOutput();
        const auto match = line.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_origin = match.captured(1);
            return;
        }
    }
    m_error = QString::fromUtf8(seen + m_process.readAllStandardError());
}

QByteArray DevServerProcess::takeLog()
{
    // With a zero timeout this collects pending pipe data without blocking, as no event loop may
    // be running.
    m_process.waitForReadyRead(0);
    return m_process.readAllStandardError();
}

// Asks the process to end, waits up to 5 seconds, then kills it. A second call does nothing, so
// the destructor may follow an explicit stop.
void DevServerProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool DevServerProcess::restart()
{
    stop();
    // Read the port before start() clears m_origin: an origin ending in :40123 gives "--port
    // 40123". The server must have started once for this.
    const QString port = QString::number(QUrl(m_origin).port());
    start(QStringList{QStringLiteral("--port"), port} + m_args);
    return started();
}

DevServerProcess::~DevServerProcess()
{
    // The child has to end before the QTemporaryDir member removes the folder it works in.
    stop();
}

QString DevServerProcess::caFile() const
{
    return devcertsFile("ca.pem");
}

// Returns the first match, ignoring case as HTTP does. A missing header and an empty one both give
// an empty array.
QByteArray Reply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

Json Reply::json() const
{
    // The final false turns parse exceptions off, so a test can inspect an HTML or empty body
    // without a try block.
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

TestClient::TestClient(const DevServerProcess &server) : m_server(server)
{
    // Qt deletes each reply through the event loop after it finishes, so run() must copy what it
    // needs as soon as its loop ends.
    m_network.setAutoDeleteReplies(true);
}

// HMAC-SHA256 as lowercase hex: length comes back as 32, so the text has 64 characters.
QByteArray TestClient::hmacHex(const QByteArray &key, const QByteArray &message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(message.constData()), static_cast<size_t>(message.size()), out,
         &length);
    return toHex(out, length);
}

QByteArray TestClient::sha256Hex(const QByteArray &data)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()), out);
    return toHex(out, sizeof out);
}

// Text that is signed in place of the raw form bytes. Files give their byte count and text fields
// their length in UTF-16 units, then sorting removes the effect of field order. A body of "سلام"
// and an 18000-byte file named voice give "body=4&file:voice:18000".
QString TestClient::canonicalMultipart(const QList<MultipartField> &fields)
{
    QStringList texts;
    for (const MultipartField &field : fields) {
        if (field.fileName) {
            texts << QStringLiteral("file:%1:%2").arg(field.name).arg(field.value.size());
        } else {
            texts << QStringLiteral("%1=%2").arg(field.name).arg(QString::fromUtf8(field.value).size());
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts.join(QLatin1Char('&'));
}

// The listed paths serve callers without a usable session, so they take the install secret. The
// match is exact, so the path must come without its query.
QByteArray TestClient::keyFor(const QString &path) const
{
    static const QStringList installPaths{QStringLiteral("/api/auth/bootstrap"), QStringLiteral("/api/auth/otp/send"),
                                          QStringLiteral("/api/auth/otp/verify"), QStringLiteral("/api/auth/refresh")};
    return installPaths.contains(path) ? m_server.installSecret().toUtf8() : gateSecret.toUtf8();
}

Reply TestClient::send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
                       const SignOptions &sign, const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    const QUrl url(pathAndQuery.startsWith(QLatin1String("http")) ? pathAndQuery : m_server.origin() + pathAndQuery);
    QNetworkRequest request(url);
    // Only the path is signed: "/api/notes?lesson_id=1" is signed as "/api/notes".
    const QString path = url.path(QUrl::FullyEncoded);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "TarnikLMS-User/1.0");
    request.setRawHeader("X-Tarnik-Client", "user");
    if (!sign.omitSigning) {
        const QByteArray ts = QByteArray::number(QDateTime::currentSecsSinceEpoch() + sign.timestampShift.value_or(0));
        QByteArray nonce = sign.nonce.value_or(QByteArray());
        // An empty nonce counts as none given; 16 random bytes become 32 hex characters.
        if (nonce.isEmpty()) {
            unsigned char random[16];
            RAND_bytes(random, sizeof random);
            nonce = toHex(random, sizeof random);
        }
        // Order and separators must match what the server rebuilds. signedBody changes only the
        // hash, not the bytes sent, which serves both tampering tests and multipart forms.
        const QByteArray line = "user|" + ts + '|' + nonce + '|' + method.toUpper() + '|' + path.toUtf8() + '|'
            + sha256Hex(sign.signedBody.value_or(body));
        request.setRawHeader("X-Tarnik-Ts", ts);
        request.setRawHeader("X-Tarnik-Nonce", nonce);
        request.setRawHeader("X-Tarnik-Sign", hmacHex(sign.key.value_or(keyFor(path)), line));
    }
    if (!accessToken.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    // Applied last so that a caller's Content-Type replaces the JSON default above.
    for (const auto &[name, value] : extraHeaders) {
        request.setRawHeader(name, value);
    }
    return run(request, method, body);
}

Reply TestClient::sendJson(const QByteArray &method, const QString &pathAndQuery, const Json &body,
                           const SignOptions &sign)
{
    return send(method, pathAndQuery, QByteArray::fromStdString(body.dump()), sign);
}

Reply TestClient::sendMultipart(const QString &path, const QList<MultipartField> &fields)
{
    // A fixed boundary works only while no field value contains it.
    const QByteArray boundary = "----lmsTestBoundary7MA4YWxk";
    QByteArray body;
    for (const MultipartField &field : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field.name.toUtf8() + '"';
        if (field.fileName) {
            body += "; filename=\"" + field.fileName->toUtf8() + "\"\r\nContent-Type: application/octet-stream";
        }
        body += "\r\n\r\n" + field.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    SignOptions sign;
    sign.signedBody = canonicalMultipart(fields).toUtf8();
    return send("POST", path, body, sign, {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

Reply TestClient::plain(const QByteArray &method, const QString &urlOrPath, const QByteArray &body,
                        const QByteArray &contentType)
{
    QNetworkRequest request(
        QUrl(urlOrPath.startsWith(QLatin1String("http")) ? urlOrPath : m_server.origin() + urlOrPath));
    if (!contentType.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    }
    return run(request, method, body);
}

Reply TestClient::run(QNetworkRequest request, const QByteArray &method, const QByteArray &body)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_server.caFile());
    request.setSslConfiguration(tls);
    // Redirects are not followed, so a test sees the 3xx status and its headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without a timeout a silent server would keep loop.exec() waiting.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // Qt reports statuses such as 401 as errors too. networkError is filled only when no HTTP
    // status arrived, so status 0 means there was no answer.
    if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.networkError = reply->errorString();
    }
    return result;
}

bool TestClient::signIn(const QString &phone, const QString &otp)
{
    const Reply sent = sendJson("POST", QStringLiteral("/api/auth/otp/send"),
                                Json{{"phone", phone.toStdString()}, {"client", "user"}});
    if (sent.status != 200) {
        return false;
    }
    Json verify{{"phone", phone.toStdString()}, {"code", otp.toStdString()}, {"client", "user"}};
    // A number without an account must send a name and a national ID along with the code.
    if (sent.json().value("needs_name", false)) {
        verify["name"] = "دانشجوی آزمون";
        verify["national_id"] = "1234567891";
    }
    const Reply verified = sendJson("POST", QStringLiteral("/api/auth/otp/verify"), verify);
    if (verified.status != 200) {
        return false;
    }
    const Json answer = verified.json();
    accessToken = QString::fromStdString(answer.value("token", ""));
    refreshToken = QString::fromStdString(answer.value("refresh_token", ""));
    gateSecret = QString::fromStdString(answer.value("gate_secret", ""));
    // The refresh token is not checked here; later calls need the other two.
    return !accessToken.isEmpty() && !gateSecret.isEmpty();
}

bool TestClient::refresh()
{
    const QString savedAccess = accessToken;
    // Cleared so that send() adds no Authorization header; put back if the renewal fails. Success
    // replaces all three credentials.
    accessToken.clear();
    const Reply reply
        = sendJson("POST", QStringLiteral("/api/auth/refresh"), Json{{"refresh_token", refreshToken.toStdString()}});
    if (reply.status != 200) {
        accessToken = savedAccess;
        return false;
    }
    const Json answer = reply.json();
    accessToken = QString::fromStdString(answer.value("token", ""));
    refreshToken = QString::fromStdString(answer.value("refresh_token", ""));
    gateSecret = QString::fromStdString(answer.value("gate_secret", ""));
    return true;
}

} // namespace lms::test
