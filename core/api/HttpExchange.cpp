/*
 * Carries one request through connecting, sending, receiving and done, driven by socket signals
 * and a single timer. start() opens a socket or adopts one, and the handlers collect the answer in
 * m_buffer, parse the head once and then test whether the body is complete. Each ending goes
 * through finish(), which emits done() once; after that takeConnection() may hand the socket on.
 * Nothing resets the parsing state, so an object serves a single start().
 */
#include "api/HttpExchange.h"

#include <QSslCertificate>

namespace lms {

namespace {

// Decodes a complete chunked body; none while chunks are still missing. `end` is where the
// last chunk's size line ends.
std::optional<QByteArray> dechunk(const QByteArray &raw, bool &malformed, qsizetype &end)
{
    // Nothing is consumed from raw, so each call decodes from the start. For "4\r\nabcd\r\n0\r\n"
    // the first size line puts pos at 3, the data and its CRLF move it to 9, and the zero line
    // sets end to 12.
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return std::nullopt;
        }
        bool ok = false;
        // Drops a chunk extension and reads the rest as hexadecimal: "1a;x=y" gives 26.
        const QByteArray sizeText = raw.mid(pos, lineEnd - pos).split(';').value(0).trimmed();
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0) {
            malformed = true;
            return std::nullopt;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            end = pos;
            return out;
        }
        // The 2 is the CRLF that closes the chunk's data; a chunk counts only once that has
        // arrived too.
        if (raw.size() < pos + size + 2) {
            return std::nullopt;
        }
        out.append(raw.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

HttpExchange::HttpExchange(QSslConfiguration ssl, PeerCheck peerCheck, QObject *parent)
    : QObject(parent), m_ssl(std::move(ssl)), m_peerCheck(std::move(peerCheck))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpExchange::onTimeout);
}

HttpExchange::~HttpExchange()
{
    // The socket goes after the timer; its last signals must not reach a half-destroyed exchange.
    if (m_socket) {
        m_socket->disconnect(this);
    }
}

void HttpExchange::attach()
{
    QSslSocket *socket = m_socket.get();
    // With TLS, connected comes before the handshake. Only a plain connection may go on from here;
    // the other waits for encrypted.
    connect(socket, &QSslSocket::connected, this, [this] {
        if (m_socket->mode() == QSslSocket::UnencryptedMode) {
            onConnectedOrEncrypted();
        }
    });
    connect(socket, &QSslSocket::encrypted, this, &HttpExchange::onConnectedOrEncrypted);
    connect(socket, &QSslSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QSslSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &HttpExchange::onError);
}

void HttpExchange::start(const QUrl &url, const QByteArray &requestBytes, Limits limits,
                         std::unique_ptr<QSslSocket> reused, bool keepAlive)
{
    m_limits = limits;
    m_request = requestBytes;
    m_host = url.host();
    m_keepAlive = keepAlive;
    const bool secure = url.scheme() == QLatin1String("https");
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
    m_encrypted = secure;
    if (reused) {
        // Must be set before onConnectedOrEncrypted(), which skips the peer check for a reused
        // connection.
        m_reused = true;
        m_socket = std::move(reused);
        attach();
        m_phase = Phase::connecting;
        onConnectedOrEncrypted();
        return;
    }
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setSslConfiguration(m_ssl);
    attach();
    m_phase = Phase::connecting;
    // The phase changes only after the handshake, so the connect limit covers name lookup, TCP and
    // TLS together.
    restartTimer();
    if (secure) {
        m_socket->connectToHostEncrypted(m_host, port);
    } else {
        m_socket->connectToHost(m_host, port);
    }
}

bool HttpExchange::connectionReusable() const
{
    // The answer must have ended by its own framing, with nothing after it, on a connection
    // both sides mean to keep.
    const bool framed = m_chunked || m_contentLength.has_value();
    // A body that ends only with the connection is not framed, so its socket can never be reused.
    // An HTTP/1.0 answer rules reuse out as well.
    return m_keepAlive && m_http11 && !m_serverCloses && framed && !m_closed && !m_surplus && m_failure == Failure::none
        && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::unique_ptr<QSslSocket> HttpExchange::takeConnection()
{
    if (m_phase != Phase::done || !connectionReusable()) {
        return nullptr;
    }
    // Cut the signals first, so the next user's traffic does not reach this exchange. The move
    // leaves m_socket null, and a second call returns null.
    m_socket->disconnect(this);
    return std::move(m_socket);
}

// A limit of zero means none. The handlers call this again on progress, so the send and receive
// limits measure silence, not total time: with 10 s to receive, an answer that brings bytes every
// 9 s does not time out.
void HttpExchange::restartTimer()
{
    std::chrono::milliseconds limit{0};
    switch (m_phase) {
    case Phase::connecting:
        limit = m_limits.connect;
        break;
    case Phase::sending:
        limit = m_limits.send;
        break;
    case Phase::receiving:
        limit = m_limits.receive;
        break;
    case Phase::done:
        break;
    }
    if (limit.count() > 0) {
        m_timer.start(limit);
    } else {
        m_timer.stop();
    }
}

void HttpExchange::onConnectedOrEncrypted()
{
    if (m_phase != Phase::connecting) {
        return;
    }
    if (m_encrypted && m_peerCheck && !m_reused) {
        const QSslCertificate peer = m_socket->peerCertificate();
        bool allowed = false;
        // A check that throws counts as a refusal, and the exception does not escape into Qt's
        // signal delivery.
        try {
            allowed = m_peerCheck(m_host, peer.isNull() ? QByteArray() : peer.toDer());
        } catch (...) {
            allowed = false;
        }
        if (!allowed) {
            finish(Failure::refusedPeer, QStringLiteral("certificate pin mismatch"));
            return;
        }
    }
    m_phase = Phase::sending;
    restartTimer();
    m_socket->write(m_request);
}

void HttpExchange::onBytesWritten()
{
    if (m_phase != Phase::sending) {
        return;
    }
    // Receiving starts when the socket's write buffer is empty; until then each written part
    // restarts the send limit.
    if (m_socket->bytesToWrite() == 0) {
        m_phase = Phase::receiving;
    }
    restartTimer();
}

// False means either that the head is still incomplete or that finish() was called for a malformed
// one; callers tell them apart by m_phase.
bool HttpExchange::parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    // Splitting at "\n" leaves a "\r" on the lines, which trimmed() removes.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
        finish(Failure::protocol, QStringLiteral("malformed status line"));
        return false;
    }
    m_http11 = statusLine.value(0) == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_headers.set(name, value);
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            m_contentLength = value.toLongLong();
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            m_chunked = value.toLower().contains("chunked");
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            m_serverCloses = value.toLower().contains("close");
        }
    }
    // The 4 is the blank line's CRLFCRLF; from here on m_buffer begins with the body.
    m_buffer.remove(0, end + 4);
    m_headParsed = true;
    // These answers have no body whatever length the headers give: a 304 with Content-Length 500
    // must not wait for 500 bytes.
    if (m_status == 204 || m_status == 304 || (m_status >= 100 && m_status < 200)) {
        m_contentLength = 0;
    }
    return true;
}

bool HttpExchange::bodyComplete()
{
    // Chunked framing wins over a Content-Length. On malformed chunks this calls finish() itself
    // and returns false, so a false result does not always mean "wait for more".
    if (m_chunked) {
        bool malformed = false;
        qsizetype end = 0;
        const auto decoded = dechunk(m_buffer, malformed, end);
        if (malformed) {
            finish(Failure::protocol, QStringLiteral("malformed chunked body"));
            return false;
        }
        if (decoded) {
            // The zero-size line completes the body even if the final CRLF has not arrived; the
            // connection is then given up. With end at 12, only a 14-byte buffer ending in CRLF
            // leaves m_surplus false.
            m_body = *decoded;
            // Only an empty trailer, already read, leaves the connection clean for the next answer.
            m_surplus = m_buffer.size() != end + 2 || m_buffer.mid(end) != "\r\n";
            return true;
        }
        return false;
    }
    if (m_contentLength) {
        if (m_buffer.size() >= *m_contentLength) {
            m_body = m_buffer.left(*m_contentLength);
            m_surplus = m_buffer.size() > *m_contentLength;
            return true;
        }
        return false;
    }
    // Neither length nor chunks: the body ends when the server closes.
    if (m_closed) {
        m_body = m_buffer;
        return true;
    }
    return false;
}

void HttpExchange::onReadyRead()
{
    if (m_phase == Phase::done) {
        return;
    }
    // The server may answer before the whole request is written; a later bytesWritten is then
    // ignored.
    m_phase = Phase::receiving;
    restartTimer();
    m_buffer.append(m_socket->readAll());
    if (!m_headParsed && !parseHead()) {
        return;
    }
    if (m_phase != Phase::done && bodyComplete()) {
        finish();
    }
}

void HttpExchange::onDisconnected()
{
    if (m_phase == Phase::done) {
        return;
    }
    // Set before bodyComplete(), which accepts a body without length or chunks only once the
    // connection is closed.
    m_closed = true;
    m_buffer.append(m_socket->readAll());
    if (!m_headParsed && !parseHead()) {
        if (m_phase != Phase::done) {
            finish(Failure::socket, QStringLiteral("connection closed before an answer"));
        }
        return;
    }
    if (m_phase == Phase::done) {
        return;
    }
    if (bodyComplete()) {
        finish();
    } else if (m_phase != Phase::done) {
        // The head promised a length or chunks that did not all come, so the partial body is not
        // passed on as an answer.
        finish(Failure::socket, QStringLiteral("connection closed before the whole answer"));
    }
}

void HttpExchange::onError(QAbstractSocket::SocketError error)
{
    if (m_phase == Phase::done) {
        return;
    }
    // A close by the server may be the normal end of an answer, so it is judged by what was
    // received. The disconnected signal that follows finds the phase done and is ignored.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInvalidUserDataError
        || error == QAbstractSocket::SslInternalError) {
        finish(Failure::tls, m_socket->errorString());
        return;
    }
    finish(Failure::socket, m_socket->errorString());
}

void HttpExchange::onTimeout()
{
    switch (m_phase) {
    case Phase::connecting:
        finish(Failure::connectTimeout, QStringLiteral("connection time limit exceeded"));
        break;
    case Phase::sending:
        finish(Failure::sendTimeout, QStringLiteral("send time limit exceeded"));
        break;
    case Phase::receiving:
        finish(Failure::receiveTimeout, QStringLiteral("receive time limit exceeded"));
        break;
    case Phase::done:
        break;
    }
}

void HttpExchange::finish(Failure failure, const QString &text)
{
    if (m_phase == Phase::done) {
        return;
    }
    // Set first, because abort() below can emit disconnected at once and the handlers must already
    // see the exchange as done.
    m_phase = Phase::done;
    m_failure = failure;
    m_errorText = text;
    m_timer.stop();
    // connectionReusable() reads m_failure, so that has to be stored before this. A reusable
    // socket stays open for takeConnection().
    if (!connectionReusable()) {
        m_socket->abort();
    }
    // Emitted last, when all results are in place. A slot must not delete the exchange directly,
    // since onDisconnected() may still read m_phase afterwards; deleteLater() is the way.
    emit done();
}

} // namespace lms
