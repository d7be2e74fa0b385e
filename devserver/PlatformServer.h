#pragma once

#include "FaultInjector.h"
#include "RequestVerifier.h"
#include "Router.h"
#include "ServerContext.h"

#include <QAbstractHttpServer>

#include <memory>

namespace lms::dev {

// The HTTPS front: TLS set-up, body limits, verification by route access class, dispatch to the
// route inside one database transaction, and JSON error answers. Routes answer synchronously.
class PlatformServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxJsonBody = 256 * 1024;
    static constexpr qsizetype kMaxMultipartBody = 8 * 1024 * 1024;

    PlatformServer(ServerContext &context, QObject *parent = nullptr);

    Router &router() { return m_router; }
    // Loads the certificate and key and listens; answers the port or throws with the reason.
    quint16 start();
    // Work that the clock brings due: bank transfers whose review time has come.
    std::function<void()> onTick;
    // Present when the server runs with --faults: it answers some API requests with failures.
    [[nodiscard]] const FaultInjector *faults() const { return m_faults.get(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Response dispatch(const QHttpServerRequest &request);
    std::optional<Access> accessFor(const QString &path) const;

    ServerContext &m_context;
    Router m_router;
    RequestVerifier m_verifier;
    std::unique_ptr<FaultInjector> m_faults;
};

} // namespace lms::dev
