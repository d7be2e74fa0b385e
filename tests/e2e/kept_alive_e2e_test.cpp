#include "ClientAgainstServer.h"
#include "LinkShaper.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "storage/TokenStore.h"

using namespace lms;
using lms::test::LinkShaper;

namespace {

// The API client's log lines while it lives, to tell a request that was retried from one that
// went out once on a new connection.
QStringList *capturedLog = nullptr;
QtMessageHandler previousHandler = nullptr;
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedLog != nullptr) {
        capturedLog->append(message);
    }
    previousHandler(type, context, message);
}

// The client against the embedded server across a link with a real round trip, so that a
// connection the client opens is one the link counts.
class KeptAliveConnections : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        shaper = std::make_unique<LinkShaper>(test::portOf(server->origin()), LinkShaper::Shape{0, 20});
        ASSERT_TRUE(shaper->started());
        container.reset();
        AppContainer::Options options;
        options.apiOptions = [this] {
            ApiClientOptions through = clientOptions();
            through.baseUrl = QUrl(shaper->origin());
            return through;
        };
        container = std::make_unique<AppContainer>(options);
        blockingWait(container->tokenStore().clearToken());
        signIn();
    }
    void TearDown() override
    {
        container.reset();
        shaper.reset();
        ClientAgainstServer::TearDown();
    }

    LmsRepository &repo() { return container->repository(); }

    // One round of what the shell asks for at start: the catalogue, my courses, the account.
    void browse()
    {
        EXPECT_FALSE(blockingWait(repo().catalogCached()).fromCache);
        EXPECT_FALSE(blockingWait(repo().myCoursesCached()).fromCache);
        blockingWait(repo().me());
    }

    std::unique_ptr<LinkShaper> shaper;
};

TEST_F(KeptAliveConnections, RequestsOneAfterAnotherShareOneConnection)
{
    const int afterSignIn = shaper->stats().connections;
    for (int round = 0; round < 4; ++round) {
        browse();
    }
    EXPECT_EQ(shaper->stats().connections, afterSignIn) << "every request reused the connection of the sign-in";
}

TEST_F(KeptAliveConnections, ConnectionsLostWhileIdleAreReplacedWithoutAnError)
{
    browse();
    const int before = shaper->stats().connections;
    // The link resets every open connection, then comes back before the next request. Nothing
    // runs the client's event loop meanwhile: only the connection itself can tell it was reset.
    shaper->refuse();
    shaper->restore();
    QStringList log;
    capturedLog = &log;
    previousHandler = qInstallMessageHandler(capture);
    browse();
    qInstallMessageHandler(previousHandler);
    capturedLog = nullptr;
    EXPECT_EQ(shaper->stats().connections, before + 1);
    EXPECT_TRUE(log.filter(QStringLiteral("retrying")).isEmpty()) << log.join(u'\n').toStdString();
    const QByteArray serverLog = server->takeLog();
    EXPECT_FALSE(serverLog.contains("nonce")) << "no request reached the server twice:\n" << serverLog.toStdString();
}

} // namespace
