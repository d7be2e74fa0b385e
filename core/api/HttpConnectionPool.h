#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslSocket>
#include <QString>

#include <chrono>
#include <memory>

namespace lms {

// Connections an exchange left open for the next request to the same origin. A connection is
// handed out only while it is still open, silent and younger than the idle limit; one the
// server closed, or that received anything while idle, is dropped instead of reused.
class HttpConnectionPool : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds idleLimit{20'000};
        int perOrigin = 6;
    };

    explicit HttpConnectionPool(Options options, QObject *parent = nullptr);
    explicit HttpConnectionPool(QObject *parent = nullptr) : HttpConnectionPool(Options{}, parent) { }
    ~HttpConnectionPool() override;

    // An idle connection to `origin` ("host:port") that can carry a request now, or null.
    std::unique_ptr<QSslSocket> take(const QString &origin);
    // Keeps a connection whose last answer was read completely.
    void park(const QString &origin, std::unique_ptr<QSslSocket> socket);
    // Closes every idle connection.
    void clear();

    [[nodiscard]] int idleCount() const;
    // Connections opened and reused so far, for diagnostics and measurements.
    [[nodiscard]] int reusedCount() const { return m_reused; }

    // True when nothing has arrived on the open connection, not even the end of it: the peer
    // has not closed it and no stray bytes wait to be read.
    static bool isQuietAndOpen(QSslSocket &socket);

private:
    struct Idle {
        std::unique_ptr<QSslSocket> socket;
        std::chrono::steady_clock::time_point since;
    };

    enum class Only { any, expired };
    void drop(QSslSocket *socket, Only which = Only::any);

    Options m_options;
    QHash<QString, QList<std::shared_ptr<Idle>>> m_idle;
    int m_reused = 0;
};

} // namespace lms
