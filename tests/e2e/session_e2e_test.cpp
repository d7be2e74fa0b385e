/*
 * Follows a session through its life against a real server: sign-in, lock and unlock, restoring in
 * a second container, sign-up, token renewal and logout, plus the catalogue once the server is
 * gone. Tests act through the session notifier or repository and then look at session state or the
 * token store, where the effects must show.
 */
#include "ClientAgainstServer.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "session/SessionNotifier.h"
#include "storage/TokenStore.h"

#include <QCoroTimer>

using namespace lms;

namespace {

class SessionEndToEnd : public test::ClientAgainstServer { };

class ShortTokens : public test::ClientAgainstServer {
protected:
    // Long enough that a renewed token outlives the retry on a loaded machine; the server counts whole seconds.
    QStringList serverArguments() const override { return {QStringLiteral("--access-ttl"), QStringLiteral("3")}; }
};

} // namespace

TEST_F(SessionEndToEnd, SignInLockUnlockAndLogout)
{
    signIn();
    SessionNotifier &session = container->session();
    EXPECT_EQ(session.state().user->phone, QStringLiteral("09120000000"));

    blockingWait(session.lockHotSession());
    EXPECT_TRUE(session.state().locked());
    blockingWait(session.unlockHotSession());
    ASSERT_TRUE(session.state().signedIn());
    EXPECT_FALSE(session.state().locked());
    EXPECT_EQ(blockingWait(container->repository().me()).phone, QStringLiteral("09120000000"));

    // A fresh run restores the session from the vault.
    AppContainer::Options options;
    options.apiOptions = [this] { return clientOptions(); };
    // Lives beside the first container and shares only what is stored, so a signed-in state after
    // bootstrap() must come from the saved session.
    AppContainer nextRun(options);
    blockingWait(nextRun.session().bootstrap());
    EXPECT_TRUE(nextRun.session().state().signedIn());

    blockingWait(session.logout());
    EXPECT_FALSE(session.state().signedIn());
    // Logout must also empty the store, or a later start could restore the session.
    EXPECT_FALSE(blockingWait(container->tokenStore().readRefreshToken()).has_value());
}

TEST_F(SessionEndToEnd, NewNumberSignsUpWithNameAndNationalId)
{
    SessionNotifier &session = container->session();
    const QString phone = QStringLiteral("09351234567");
    const auto sent = blockingWait(session.sendOtp(phone));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->needsName);

    // Refused for its details, not the code, which is accepted below. Nine leading zeros give a
    // sum of 0 and so a check digit of 0, which makes 0000000001 invalid.
    blockingWait(
        session.verifyOtp(QStringLiteral("12345"), QStringLiteral("نگار"), QStringLiteral("0000000001"), phone));
    EXPECT_FALSE(session.state().signedIn());
    EXPECT_TRUE(session.state().error.has_value());

    // The same code in Persian digits, without asking for a new one: a refused sign-up must leave
    // the code usable.
    blockingWait(session.verifyOtp(QStringLiteral("۱۲۳۴۵"), QStringLiteral("نگار رضایی"),
                                   nationalIdFor(QStringLiteral("498765432")), phone));
    ASSERT_TRUE(session.state().signedIn()) << session.state().error.value_or(QString()).toStdString();
    EXPECT_EQ(session.state().user->name, QStringLiteral("نگار رضایی"));

    blockingWait(session.verifyOtp(QStringLiteral("99999"), QString(), QString(), phone));
    EXPECT_FALSE(session.state().signedIn()) << "a wrong code signs nobody in";
    EXPECT_FALSE(session.state().error.value_or(QString()).isEmpty());
}

TEST_F(ShortTokens, ExpiredAccessTokenIsRenewedSilently)
{
    signIn();
    const auto before = blockingWait(container->tokenStore().readToken());
    // Longer than the 3-second lifetime set by the fixture, so the stored token has expired when
    // me() is called. The call must still succeed, leaving a different token in the store.
    blockingWait(QCoro::sleepFor(std::chrono::milliseconds(3200)));
    EXPECT_EQ(blockingWait(container->repository().me()).phone, QStringLiteral("09120000000"));
    const auto after = blockingWait(container->tokenStore().readToken());
    EXPECT_NE(before, after);
    EXPECT_TRUE(after.has_value());
}

TEST_F(SessionEndToEnd, CatalogueFallsBackToTheCacheWhenTheServerStops)
{
    signIn();
    LmsRepository &repo = container->repository();
    // Fills the cache that the second call relies on, so it has to run while the server is up.
    const auto fresh = blockingWait(repo.catalogCached());
    EXPECT_FALSE(fresh.fromCache);
    ASSERT_GE(fresh.items.size(), 6);

    // Stops the server but keeps the container, so repo stays valid. TearDown resets the pointer
    // again, which does nothing on an empty one.
    server.reset();
    const auto cached = blockingWait(repo.catalogCached());
    EXPECT_TRUE(cached.fromCache);
    EXPECT_EQ(cached.items, fresh.items);
}
