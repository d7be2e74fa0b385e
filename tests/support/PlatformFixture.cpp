/*
 * Gives each test an app container that talks to a local TLS server with scripted replies. Pins
 * and the install secret are process-wide, so set-up saves and replaces them and tear-down puts
 * them back. Tests register routes, sign in if needed, then inspect the requests the server
 * recorded.
 */
#include "PlatformFixture.h"

#include "async/BlockingWait.h"
#include "storage/TokenStore.h"

namespace lms::test {

void PlatformFixture::SetUp()
{
    m_savedPins = ApiPins::pinSet();
    m_savedSecret = AppGate::installSecret();
    AppGate::setInstallSecret(certs.clientSecret);
    ApiPins::setPinSet({QStringLiteral("localhost"), {certs.pin}});
    // Routes are looked up when a request arrives, keyed as method, space, target, so a test can
    // add or change them after set-up.
    server.handler = [this](const RecordedRequest &request) {
        const auto it = routes.constFind(request.method + ' ' + request.target);
        if (it == routes.constEnd()) {
            return ScriptedReply{404, R"({"message":"not found"})"};
        }
        return *it;
    };
    AppContainer::Options options;
    const quint16 port = server.port();
    options.apiOptions = [this, port] { return optionsFor(port); };
    container = std::make_unique<AppContainer>(options);
    blockingWait(container->tokenStore().clearToken());
}

void PlatformFixture::TearDown()
{
    // The container goes first, while the test pins and secret it was built with are still in
    // place.
    container.reset();
    ApiPins::setPinSet(m_savedPins);
    AppGate::setInstallSecret(m_savedSecret);
}

ApiClientOptions PlatformFixture::optionsFor(quint16 port) const
{
    ApiClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("https://localhost:%1").arg(port));
    options.ssl = certs.clientConfiguration();
    options.retryStep = std::chrono::milliseconds(10);
    return options;
}

void PlatformFixture::onJson(const QByteArray &route, const Json &body, int status)
{
    on(route, ScriptedReply{status, QByteArray::fromStdString(body.dump())});
}

void PlatformFixture::signIn(const QString &token, const QString &gate, const QString &refresh)
{
    TokenStore &tokens = container->tokenStore();
    blockingWait(tokens.saveToken(token));
    blockingWait(tokens.saveRefreshToken(refresh));
    blockingWait(tokens.saveGateSecret(gate));
}

QList<RecordedRequest> PlatformFixture::sent(const QByteArray &route) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &r : server.requests()) {
        if (r.method + ' ' + r.target == route) {
            found << r;
        }
    }
    return found;
}

Json PlatformFixture::sentJson(const QByteArray &route) const
{
    const QList<RecordedRequest> matching = sent(route);
    // Zero or several matches mark the test as failed but don't stop it; the caller gets a JSON
    // null.
    if (matching.size() != 1) {
        ADD_FAILURE() << "expected one request to " << route.toStdString() << ", got " << matching.size();
        return nullptr;
    }
    // With exceptions turned off, a malformed body gives a discarded value instead of throwing.
    return Json::parse(matching.front().body.toStdString(), nullptr, false);
}

} // namespace lms::test
