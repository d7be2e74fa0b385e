#include "SpinWait.h"
#include "TlsTestServer.h"
#include "api/ApiClient.h"
#include "api/HttpConnectionPool.h"
#include "api/HttpTransport.h"
#include "async/BlockingWait.h"
#include "pinning/ApiPins.h"
#include "signing/AppGate.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace lms;
using lms::test::RecordedRequest;
using lms::test::ScriptedReply;

namespace {

ScriptedReply kept(const Json &body = Json::object())
{
    ScriptedReply reply{200, QByteArray::fromStdString(body.dump())};
    reply.keepAlive = true;
    return reply;
}

bool asksToClose(const RecordedRequest &request)
{
    return request.headers.value("connection").value_or(QByteArray()).toLower() == "close";
}

// The API client against an in-process TLS server that keeps connections open unless a test
// says otherwise; the server counts the connections it accepted.
class KeptAliveApiClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPins = ApiPins::pinSet();
        savedSecret = AppGate::installSecret();
        AppGate::setInstallSecret(certs.clientSecret);
        ApiPins::setPinSet({QStringLiteral("localhost"), {certs.pin}});
        blockingWait(tokens.clearToken());
        blockingWait(
            tokens.saveSession(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("gate-1")));
        ApiClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://localhost:%1").arg(server.port()));
        options.ssl = certs.clientConfiguration();
        options.retryStep = std::chrono::milliseconds(20);
        client = std::make_unique<ApiClient>(tokens, options);
        server.handler = [](const RecordedRequest &) { return kept(); };
    }
    void TearDown() override
    {
        client.reset();
        ApiPins::setPinSet(savedPins);
        AppGate::setInstallSecret(savedSecret);
    }

    ApiResponse get(const QString &path) { return blockingWait(client->send(ApiRequest::get(path))); }

    QSet<QByteArray> nonces() const
    {
        QSet<QByteArray> seen;
        for (const RecordedRequest &request : server.requests()) {
            seen.insert(request.headers.value("X-Tarnik-Nonce").value_or(QByteArray()));
        }
        return seen;
    }

    test::TestCertificates certs = test::TestCertificates::generate();
    test::TlsTestServer server{certs};
    TokenStore tokens{AppSecrets::forNamespace(QStringLiteral("user"))};
    std::unique_ptr<ApiClient> client;
    PinSet savedPins;
    QByteArray savedSecret;
};

TEST_F(KeptAliveApiClient, RequestsReuseOneConnection)
{
    for (int i = 0; i < 5; ++i) {
        get(QStringLiteral("/api/courses"));
    }
    EXPECT_EQ(server.connectionCount(), 1);
    ASSERT_EQ(server.requests().size(), 5);
    for (const RecordedRequest &request : server.requests()) {
        EXPECT_FALSE(asksToClose(request));
    }
    EXPECT_EQ(nonces().size(), 5) << "each request is signed with a nonce of its own";
}

// A connection is kept only when the answer left it fit for another one.
TEST_F(KeptAliveApiClient, AnswersThatEndTheConnectionAreNotReused)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
    };
    ScriptedReply closing{200, "{}"}; // "Connection: close"
    ScriptedReply closedAnyway = kept();
    closedAnyway.closeAfterMs = 0; // says keep-alive, closes at once, as a server ending idle connections does
    const QList<Case> cases{{"server says close", closing}, {"server closes without saying", closedAnyway}};
    int expectedConnections = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.handler = [&c](const RecordedRequest &) { return c.reply; };
        const qsizetype before = server.requests().size();
        get(QStringLiteral("/api/courses"));
        // Whatever the event loop has seen by now, the next request must not fail on a closed connection.
        get(QStringLiteral("/api/courses"));
        expectedConnections += 2;
        EXPECT_EQ(server.connectionCount(), expectedConnections);
        ASSERT_EQ(server.requests().size(), before + 2) << "no request was sent twice or retried";
        EXPECT_FALSE(asksToClose(server.requests().last())) << "the second request was not a retry";
    }
}

TEST_F(KeptAliveApiClient, ConnectionClosedByTheServerWhileIdleIsNotReused)
{
    ScriptedReply closesLater = kept();
    closesLater.closeAfterMs = 50;
    server.handler = [&](const RecordedRequest &) { return closesLater; };
    get(QStringLiteral("/api/courses"));
    test::spinFor(std::chrono::milliseconds(150));
    get(QStringLiteral("/api/courses"));
    EXPECT_EQ(server.connectionCount(), 2);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(asksToClose(server.requests().last()));
}

TEST_F(KeptAliveApiClient, RetryGoesOutOnANewConnectionThatCloses)
{
    get(QStringLiteral("/api/courses"));
    ASSERT_EQ(server.connectionCount(), 1);
    int seen = 0;
    server.handler = [&seen](const RecordedRequest &) {
        ScriptedReply reply = kept();
        reply.reset = ++seen == 1; // the kept connection fails under the request
        return reply;
    };
    get(QStringLiteral("/api/courses"));
    ASSERT_EQ(server.requests().size(), 3);
    const RecordedRequest &failed = server.requests()[1];
    const RecordedRequest &retry = server.requests()[2];
    EXPECT_FALSE(asksToClose(failed));
    EXPECT_TRUE(asksToClose(retry));
    EXPECT_NE(failed.headers.value("X-Tarnik-Nonce"), retry.headers.value("X-Tarnik-Nonce"));
    EXPECT_EQ(server.connectionCount(), 2);
    // The retry's connection was closed after it: the next request opens a third one and keeps it.
    get(QStringLiteral("/api/courses"));
    get(QStringLiteral("/api/courses"));
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST_F(KeptAliveApiClient, RenewalUsesAConnectionOfItsOwn)
{
    get(QStringLiteral("/api/courses"));
    bool expired = true;
    server.handler = [&expired](const RecordedRequest &request) {
        if (request.target.startsWith("/api/auth/refresh")) {
            ScriptedReply renewed
                = kept({{"token", "access-2"}, {"refresh_token", "refresh-2"}, {"gate_secret", "gate-2"}});
            return renewed;
        }
        if (std::exchange(expired, false)) {
            ScriptedReply refused = kept({{"message", "expired"}});
            refused.status = 401;
            return refused;
        }
        return kept();
    };
    get(QStringLiteral("/api/courses"));
    ASSERT_EQ(server.requests().size(), 4);
    const RecordedRequest &renewal = server.requests()[2];
    EXPECT_TRUE(renewal.target.startsWith("/api/auth/refresh"));
    EXPECT_TRUE(asksToClose(renewal));
    EXPECT_EQ(server.requests()[3].headers.value("Authorization"), "Bearer access-2");
    EXPECT_EQ(server.connectionCount(), 2) << "the renewal's own connection, beside the kept one";
}

} // namespace

namespace {

// A connection the test opens to the in-process server, encrypted and idle.
std::unique_ptr<QSslSocket> openConnection(const test::TestCertificates &certs, quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(certs.clientConfiguration());
    socket->connectToHostEncrypted(QStringLiteral("localhost"), port);
    test::spinUntil([&socket] { return socket->isEncrypted(); });
    return socket;
}

TEST(HttpConnectionPoolTest, ConnectionsAreHandedOutWhileYoungAndOpen)
{
    const auto certs = test::TestCertificates::generate();
    test::TlsTestServer server{certs};
    HttpConnectionPool pool({std::chrono::milliseconds(100), 6});
    pool.park(QStringLiteral("a"), openConnection(certs, server.port()));
    EXPECT_EQ(pool.take(QStringLiteral("b")), nullptr) << "another origin";
    auto young = pool.take(QStringLiteral("a"));
    ASSERT_NE(young, nullptr);
    pool.park(QStringLiteral("a"), std::move(young));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(pool.idleCount(), 0) << "past the idle limit the connection is closed";
    EXPECT_EQ(pool.take(QStringLiteral("a")), nullptr);
}

TEST(HttpConnectionPoolTest, AConnectionTakenFromAPoolOutlivesIt)
{
    const auto certs = test::TestCertificates::generate();
    test::TlsTestServer server{certs};
    std::unique_ptr<QSslSocket> kept;
    {
        HttpConnectionPool pool({std::chrono::milliseconds(50), 6});
        pool.park(QStringLiteral("a"), openConnection(certs, server.port()));
        kept = pool.take(QStringLiteral("a"));
        ASSERT_NE(kept, nullptr);
    }
    // The idle limit passes with the pool gone and its connection still held.
    test::spinFor(std::chrono::milliseconds(150));
    EXPECT_EQ(kept->state(), QAbstractSocket::ConnectedState);
}

} // namespace
