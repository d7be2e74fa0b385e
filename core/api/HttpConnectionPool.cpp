#include "api/HttpConnectionPool.h"

#include <QPointer>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

namespace lms {

HttpConnectionPool::HttpConnectionPool(Options options, QObject *parent) : QObject(parent), m_options(options) { }

HttpConnectionPool::~HttpConnectionPool()
{
    clear();
}

bool HttpConnectionPool::isQuietAndOpen(QSslSocket &socket)
{
    if (socket.state() != QAbstractSocket::ConnectedState || !socket.isEncrypted() || socket.bytesAvailable() > 0
        || socket.bytesToWrite() > 0) {
        return false;
    }
    // The event loop may not have seen the peer's close yet: ask the socket itself. Nothing to
    // read is the only good answer; a close or a TLS alert that arrived while idle are not.
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0) {
        return false;
    }
    char byte = 0;
#ifdef Q_OS_WIN
    const int got = ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK);
    return got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
#else
    const ssize_t got = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
}

std::unique_ptr<QSslSocket> HttpConnectionPool::take(const QString &origin)
{
    auto it = m_idle.find(origin);
    if (it == m_idle.end()) {
        return nullptr;
    }
    const auto now = std::chrono::steady_clock::now();
    // The most recently parked connection is the least likely to have been closed by the server.
    while (!it->isEmpty()) {
        const std::shared_ptr<Idle> idle = it->takeLast();
        idle->socket->disconnect(this);
        if (now - idle->since < m_options.idleLimit && isQuietAndOpen(*idle->socket)) {
            ++m_reused;
            return std::move(idle->socket);
        }
        idle->socket->abort();
    }
    m_idle.erase(it);
    return nullptr;
}

void HttpConnectionPool::park(const QString &origin, std::unique_ptr<QSslSocket> socket)
{
    if (!socket) {
        return;
    }
    if (!isQuietAndOpen(*socket)) {
        // Closed later: this may run inside one of the socket's own signals.
        socket->abort();
        socket.release()->deleteLater();
        return;
    }
    QList<std::shared_ptr<Idle>> &idle = m_idle[origin];
    while (idle.size() >= m_options.perOrigin) {
        idle.takeFirst()->socket->abort();
    }
    QSslSocket *raw = socket.get();
    socket->setParent(nullptr);
    // Anything arriving on an idle connection ends it: a close, an alert, or bytes nobody asked for.
    const auto dropThis = [this, raw] { drop(raw); };
    connect(raw, &QSslSocket::disconnected, this, dropThis, Qt::QueuedConnection);
    connect(raw, &QSslSocket::readyRead, this, dropThis, Qt::QueuedConnection);
    connect(raw, &QSslSocket::errorOccurred, this, dropThis, Qt::QueuedConnection);
    // The pool is the timer's context: a connection taken and kept by a request may outlive it.
    QTimer::singleShot(m_options.idleLimit, this, [this, socket = QPointer<QSslSocket>(raw)] {
        if (socket) {
            drop(socket, Only::expired);
        }
    });
    idle.append(std::make_shared<Idle>(Idle{std::move(socket), std::chrono::steady_clock::now()}));
}

void HttpConnectionPool::drop(QSslSocket *socket, Only which)
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        for (qsizetype i = 0; i < it->size(); ++i) {
            if (it->at(i)->socket.get() == socket) {
                // A connection parked again since this timer started has its own, later one (coarse timers
                // may fire a little early).
                if (which == Only::expired && now - it->at(i)->since < m_options.idleLimit * 9 / 10) {
                    return;
                }
                const std::shared_ptr<Idle> idle = it->takeAt(i);
                idle->socket->disconnect(this);
                idle->socket->abort();
                // Deleted later: this may run inside one of the socket's own signals.
                idle->socket.release()->deleteLater();
                return;
            }
        }
    }
}

void HttpConnectionPool::clear()
{
    for (auto &list : m_idle) {
        for (const auto &idle : list) {
            idle->socket->disconnect(this);
            idle->socket->abort();
        }
    }
    m_idle.clear();
}

int HttpConnectionPool::idleCount() const
{
    int count = 0;
    for (const auto &list : m_idle) {
        count += static_cast<int>(list.size());
    }
    return count;
}

} // namespace lms
