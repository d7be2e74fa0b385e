#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace lms::test {

// A slow, dropping link in front of a server on loopback (tests/support/link_shaper.py): a shared
// bandwidth, a one-way delay each way and outages started and ended by the test. TLS crosses it
// untouched, so the client's pinning and signing stay real. The link goes with this object.
class LinkShaper {
public:
    struct Shape {
        int rateKbit = 0; // each direction, shared by all connections; 0 is unlimited
        int delayMs = 0; // one way: a round trip costs twice this
    };
    struct Stats {
        int connections = 0; // connections the client opened through the link
        qint64 bytesDown = 0;
        qint64 bytesUp = 0;
    };

    LinkShaper(quint16 targetPort, Shape shape);
    explicit LinkShaper(quint16 targetPort) : LinkShaper(targetPort, Shape{0, 0}) { }
    ~LinkShaper();
    LinkShaper(const LinkShaper &) = delete;
    LinkShaper &operator=(const LinkShaper &) = delete;

    [[nodiscard]] bool started() const { return m_port != 0; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // The server's origin as the client sees it through the link.
    [[nodiscard]] QString origin() const;

    // Open connections deliver nothing; new ones are accepted and never answered.
    void lose();
    // Open connections are reset; new ones are refused.
    void refuse();
    // The link is back: held connections carry on.
    void restore();
    void setShape(Shape shape);
    Stats stats();

    // The path of the script, for benchmarks that start it themselves.
    static QString scriptPath();

private:
    QByteArray command(const QByteArray &line);

    QProcess m_process;
    quint16 m_port = 0;
};

// Port of an origin such as "https://localhost:8443".
quint16 portOf(const QString &origin);

} // namespace lms::test
