/*
 * Turns each HTTPS request into a Response and writes it back. handleRequest first asks the
 * optional fault injector for a plan, then normally calls dispatch, which checks size and
 * signature, runs the matched route and maps exceptions to status codes. accessFor decides the
 * signature class for both of them, so the two agree on what a path needs. Time-driven work in
 * onTick runs from a one-second timer and again before each matched route. Routes and onTick have
 * to be set up by the owner, and nothing is served until start has succeeded.
 */
#include "PlatformServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace lms::dev {

namespace {

// These names are what the router matches on, and dispatch compares against "HEAD" to drop the
// body, so the spelling matters.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

// Paths a client signs with the install secret; anything else under /api/ needs a session.
bool usesInstallSecret(const QString &path)
{
    return path == QLatin1String("/api/auth/bootstrap") || path == QLatin1String("/api/auth/otp/send")
        || path == QLatin1String("/api/auth/otp/verify") || path == QLatin1String("/api/auth/refresh")
        || path.startsWith(QLatin1String("/tools/ffmpeg/"));
}

void logLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

// The verifier is built from *context.db, so the database must be set before construction. The
// context is kept by reference and must outlive the server.
PlatformServer::PlatformServer(ServerContext &context, QObject *parent)
    : QAbstractHttpServer(parent), m_context(context), m_verifier(*context.db, context.options.clientSecret)
{
    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] {
        // Exceptions must not escape into the Qt event loop, so a failing tick is logged and the
        // timer goes on.
        try {
            if (onTick) {
                onTick();
            }
            static int ticks = 0;
            // Prunes about once a minute. A tick whose onTick throws skips this count, so pruning
            // can come a little later.
            if (++ticks % 60 == 0) {
                m_verifier.pruneNonces();
            }
        } catch (const std::exception &error) {
            logLine(QStringLiteral("tick failed: ") + QString::fromUtf8(error.what()));
        }
    });
    timer->start();
    // Without fault options m_faults stays null, and handleRequest then takes the ordinary path.
    if (const auto &faults = m_context.options.faults) {
        m_faults = std::make_unique<FaultInjector>(faults->seed, faults->rate, faults->delayMs);
    }
}

quint16 PlatformServer::start()
{
    QFile certFile(m_context.options.certFile);
    QFile keyFile(m_context.options.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read --cert or --key");
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    // QSslKey must be told the algorithm and yields a null key on a mismatch, so EC is tried first
    // and RSA second.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        throw std::runtime_error("--cert or --key is not a PEM certificate / private key");
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients aren't asked for a certificate; who they are is settled by the request signature in
    // dispatch.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // TLS has to be configured before listen, so that the sockets opened below use it.
    sslSetup(tls);

    const QString bind = m_context.options.bind;
    quint16 port = 0;
    // "localhost" is a name and not an address literal, so QHostAddress can't parse it and it gets
    // its own branch. The IPv6 listener reuses the port the first one got, which matters when the
    // configured port is 0 and the system picks one.
    if (bind == QLatin1String("localhost")) {
        port = listen(QHostAddress::LocalHost, m_context.options.port);
        if (port != 0) {
            listen(QHostAddress::LocalHostIPv6, port); // best effort: localhost may resolve to ::1 first
        }
    } else {
        port = listen(QHostAddress(bind), m_context.options.port);
    }
    if (port == 0) {
        throw std::runtime_error("cannot listen on the requested address and port");
    }
    return port;
}

// Returns true on every path, which tells the base class that the request has been taken care of.
bool PlatformServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    std::optional<FaultPlan> fault;
    if (m_faults) {
        const QString path = request.url().path(QUrl::FullyEncoded);
        const QByteArray method = methodName(request.method());
        // The last argument is false for paths without an access class too, since an empty
        // optional never equals a value.
        fault = m_faults->next(method, path, accessFor(path) == Access::SessionSigned);
        if (fault) {
            logLine(QStringLiteral("fault %1 of %2 requests: %3 %4 %5")
                        .arg(m_faults->injected())
                        .arg(m_faults->requests())
                        .arg(QLatin1String(faultKindName(fault->kind)), QString::fromLatin1(method), path));
        }
    }
    // Some faults replace the route entirely, so its handler has no effect. The others let the
    // route run first, so its database changes stand even though the client sees a spoiled answer.
    Response response = fault && FaultInjector::answersWithoutRoute(fault->kind)
        ? FaultInjector::substitute(fault->kind)
        : dispatch(request);
    if (fault) {
        response = FaultInjector::corrupt(*fault, std::move(response));
        // These kinds interfere with the raw connection, so deliver takes over the socket and the
        // normal responder must not write as well.
        if (fault->kind == FaultKind::ConnectionReset || fault->kind == FaultKind::TruncatedBody
            || fault->kind == FaultKind::SlowFirstByte) {
            m_faults->deliver(*fault, response, socket);
            return true;
        }
    }
    // The property marks the socket, so a kept-alive connection has its buffer raised once and not
    // for every large answer.
    if (response.body.size() > 256 * 1024 && !socket->property("lms_big_buffers").toBool()) {
        // Media ranges are megabytes: a larger kernel buffer lets TLS records flow without stalls.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 * 1024 * 1024);
        socket->setProperty("lms_big_buffers", true);
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    for (const auto &[name, value] : response.headers) {
        responder.writeHeader(name, value);
    }
    // A HEAD answer has an empty body but carries the length that GET would have sent; other
    // answers fall back to the body's size.
    responder.writeHeader("Content-Length", QByteArray::number(response.contentLength.value_or(response.body.size())));
    responder.writeBody(response.body);
    return true;
}

// An empty result means that no signature is checked, which happens for unrouted paths outside
// /api/. Unrouted paths under /api/ still get a class, so an unsigned request there is answered
// 401 before it could learn that the path doesn't exist.
std::optional<Access> PlatformServer::accessFor(const QString &path) const
{
    std::optional<Access> access = m_router.accessOf(path);
    if (!access && path.startsWith(QLatin1String("/api/"))) {
        access = usesInstallSecret(path) ? Access::InstallSigned : Access::SessionSigned;
    }
    return access;
}

// Nothing is left to do here, because handleRequest answers every request itself.
void PlatformServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) { }

// Builds the Request, then applies the checks in a fixed order: size, signature, route. Failures
// return or throw inside the try block, so the caller gets a Response for them as well.
Response PlatformServer::dispatch(const QHttpServerRequest &httpRequest)
{
    Request request;
    request.method = methodName(httpRequest.method());
    const QUrl url = httpRequest.url();
    request.path = url.path(QUrl::FullyEncoded);
    if (request.path.isEmpty()) {
        request.path = QStringLiteral("/");
    }
    request.query = httpRequest.query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    // The Host header, with its port if there is one, becomes the base of absolute links in
    // answers, such as the playback routes' media_url.
    QString host = QString::fromLatin1(request.header("host"));
    if (host.isEmpty()) {
        host = QStringLiteral("localhost");
    }
    request.origin = QStringLiteral("https://") + host;

    const QString label = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    try {
        // Checked before verification, so no signature work is spent on an oversized body. A body
        // of exactly the limit passes.
        const qsizetype limit = request.isMultipart() ? kMaxMultipartBody : kMaxJsonBody;
        if (request.body.size() > limit) {
            logLine(QStringLiteral("413 %1: body of %2 bytes").arg(label).arg(request.body.size()));
            return Response::message(413, QStringLiteral("حجم درخواست بیش از حد مجاز است."));
        }
        // The match is looked up early but acted on only after verification, so 404 and 405 are
        // not given to a request that fails its signature check.
        const Router::Match match = m_router.match(request.method, request.path);
        const std::optional<Access> access = accessFor(request.path);
        if (access && *access != Access::Open) {
            const RequestVerifier::Outcome outcome = m_verifier.verify(request, *access);
            if (!outcome.ok) {
                logLine(QStringLiteral("401 %1: %2").arg(label, outcome.reason));
                // The client gets one of two texts while the log keeps the precise reason. The
                // comparison depends on the verifier's exact wording; if that changes, expired
                // sessions get the signature message.
                return Response::message(401,
                                         outcome.reason == QLatin1String("access token expired")
                                             ? QStringLiteral("نشست منقضی شده. دوباره وارد شوید.")
                                             : QStringLiteral("امضای درخواست معتبر نیست."));
            }
            request.userId = outcome.userId;
            request.authSessionId = outcome.sessionId;
        }
        if (match.route == nullptr) {
            // A known path with the wrong method gives 405, an unknown path 404.
            if (match.pathKnown) {
                return Response::message(
                    405, QStringLiteral("این روش درخواست پشتیبانی نمی‌شود."));
            }
            return Response::message(404, QStringLiteral("مورد درخواستی یافت نشد."));
        }
        request.ids = match.ids;
        request.params = match.params;
        // Due work runs before the handler so the route sees its results, and not just those of
        // the last timer tick. It runs outside the route's transaction, and an exception from it
        // becomes an error answer.
        if (onTick) {
            onTick();
        }
        Response response;
        // Routes marked readOnly skip the transaction. An exception from any other handler passes
        // through transaction() before it reaches the catch blocks below.
        if (match.route->readOnly) {
            response = match.route->handler(request);
        } else {
            m_context.db->transaction([&] { response = match.route->handler(request); });
        }
        if (request.method == "HEAD") {
            // The length has to be taken before the body is cleared, or HEAD would report 0.
            response.contentLength = response.contentLength.value_or(response.body.size());
            response.body.clear();
        }
        return response;
    } catch (const HttpError &error) {
        // Client errors are ordinary answers and stay out of the log; only 5xx ones are written
        // there.
        if (error.status() >= 500) {
            logLine(QStringLiteral("%1 %2: %3").arg(error.status()).arg(label, error.text()));
        }
        return error.toResponse();
    } catch (const nlohmann::json::exception &error) {
        logLine(QStringLiteral("422 %1: %2").arg(label, QString::fromUtf8(error.what())));
        return Response::message(422, QStringLiteral("اطلاعات واردشده معتبر نیست."));
    } catch (const std::exception &error) {
        // The exception text goes to the log only; the client sees a fixed message.
        logLine(QStringLiteral("500 %1: %2").arg(label, QString::fromUtf8(error.what())));
        return Response::message(500, QStringLiteral("Server error"));
    }
}

} // namespace lms::dev
