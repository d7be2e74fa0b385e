/*
 * Holds HTTP requests open until a test answers them. onConnection() collects a request up to its
 * blank line, records its path and Accept header and parks the socket under the path. answer()
 * later takes that socket out, writes one full response and closes the connection. All of it runs
 * on Qt's event loop, so a test must let events run between asking and answering.
 */
#include "ImageServer.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace lms::test {

ImageServer::ImageServer()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ImageServer::onConnection);
}

QString ImageServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void ImageServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Shared with the lambda because a request may arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1));
            for (const QByteArray &line : lines) {
                // Header names ignore case; "accept:" is 7 characters long, hence mid(7).
                if (line.toLower().startsWith("accept:")) {
                    m_accept.insert(path, line.mid(7).trimmed());
                }
            }
            buffer->clear();
            m_requests << path;
            m_pending.insert(path, socket);
        });
    }
}

void ImageServer::answer(const QString &path, int status, const QByteArray &body)
{
    // Taking the entry out means that a second answer for the path does nothing.
    QPointer<QTcpSocket> socket = m_pending.take(path);
    if (!socket) {
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
    response += "Content-Type: image/png\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

QByteArray solidPng(const QColor &color, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace lms::test
