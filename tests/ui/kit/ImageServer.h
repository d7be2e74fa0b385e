#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace lms::test {

// A plain HTTP image host on loopback that answers each request only when the test says so,
// so tests decide the order in which answers arrive.
class ImageServer : public QObject {
public:
    ImageServer();

    [[nodiscard]] QString url(const QString &path) const;
    // Paths of the requests received so far, in order.
    [[nodiscard]] QStringList requests() const { return m_requests; }
    [[nodiscard]] QHash<QString, QByteArray> acceptHeaders() const { return m_accept; }
    [[nodiscard]] bool hasPending(const QString &path) const { return m_pending.contains(path); }
    // Answers the waiting request for `path`.
    void answer(const QString &path, int status, const QByteArray &body);

private:
    void onConnection();

    QTcpServer m_server;
    QStringList m_requests;
    QHash<QString, QByteArray> m_accept;
    QHash<QString, QPointer<QTcpSocket>> m_pending;
};

// A 32 × 18 PNG of one colour.
QByteArray solidPng(const QColor &color, int width = 32, int height = 18);

} // namespace lms::test
