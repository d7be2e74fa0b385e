/*
 * Takes a SessionNotifier through restore, code sign-in, lock, unlock and logout against scripted
 * server replies. After a step the tests compare the state in memory with what the token store
 * holds, because the two may differ: a lock or an unreachable server leaves a token stored while
 * the session is not usable. Each reply must be scripted before the call that needs it, and
 * blockingWait runs each coroutine to its end before the checks.
 */
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "session/SessionNotifier.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace lms;
using lms::test::ScriptedReply;

namespace {

// Scripts a connection reset in place of an HTTP answer. The tests use it for a server that cannot
// be reached, as opposed to one that refuses with a status.
ScriptedReply resetReply()
{
    ScriptedReply reply;
    reply.reset = true;
    return reply;
}

const Json kUser = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}};

// The stored getters ask the token store and not the session state, so a test can see memory and
// storage part ways.
class SessionTest : public test::PlatformFixture {
protected:
    SessionNotifier &session() { return container->session(); }
    TokenStore &tokens() { return container->tokenStore(); }
    std::optional<QString> storedToken() { return blockingWait(tokens().readToken()); }
    std::optional<QString> storedRefresh() { return blockingWait(tokens().readRefreshToken()); }
};

} // namespace

TEST_F(SessionTest, BootstrapRestoresAStoredSession)
{
    signIn();
    onJson("GET /api/auth/me", Json{{"user", kUser}});
    int changes = 0;
    QObject::connect(&session(), &SessionNotifier::stateChanged, [&] { ++changes; });
    blockingWait(session().bootstrap());
    ASSERT_TRUE(session().state().user.has_value());
    EXPECT_EQ(session().state().user->name, QStringLiteral("سارا"));
    EXPECT_EQ(session().state().token, QStringLiteral("access-1"));
    // User and token arrive in a single change, so a listener is not told of a half-restored
    // session.
    EXPECT_EQ(changes, 1);
}

TEST_F(SessionTest, BootstrapKeepsOrClearsTokensByWhatWentWrong)
{
    // Nothing stored: the state stays empty.
    blockingWait(session().bootstrap());
    EXPECT_FALSE(session().state().signedIn());

    // An access token without gate secret or refresh token is cleared.
    blockingWait(tokens().saveToken(QStringLiteral("orphan")));
    blockingWait(session().bootstrap());
    EXPECT_FALSE(storedToken().has_value());

    // The server cannot be reached: tokens stay for the next start.
    signIn();
    on("GET /api/auth/me", resetReply());
    blockingWait(session().bootstrap());
    // Signed out for this run, although the access token is still in the store.
    EXPECT_FALSE(session().state().signedIn());
    EXPECT_EQ(storedToken(), QStringLiteral("access-1"));

    // The server refuses the session: tokens go.
    for (int status : {401, 403}) {
        // Each round signs in again because the one before cleared the tokens; otherwise the 403
        // round would pass on an empty store.
        signIn();
        onJson("GET /api/auth/me", Json{{"message", "Unauthenticated."}}, status);
        // The refresh is refused as well, so neither token is of use any more and both must go.
        onJson("POST /api/auth/refresh", Json{{"message", "expired"}}, 401);
        blockingWait(session().bootstrap());
        EXPECT_FALSE(session().state().signedIn()) << status;
        EXPECT_FALSE(storedToken().has_value()) << status;
        EXPECT_FALSE(storedRefresh().has_value()) << status;
    }
}

TEST_F(SessionTest, SendOtpReportsFailuresAsOneSentence)
{
    onJson("POST /api/auth/otp/send", Json{{"message", "sent"}, {"needs_name", true}});
    const auto outcome = blockingWait(session().sendOtp(QStringLiteral("09120000000")));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->needsName);
    EXPECT_FALSE(session().state().error.has_value());

    // A server that is not there.
    AppContainer::Options options;
    // Nothing is expected to listen on port 1, so the request fails at the connection and no
    // scripted reply takes part. The second container has its own session, which is why the error
    // is read from offline.
    const quint16 closedPort = 1;
    options.apiOptions = [this, closedPort] { return optionsFor(closedPort); };
    AppContainer offline(options);
    // A failed send comes back as an empty optional and not as an exception; the reason is left in
    // the state as a fixed sentence about the network.
    EXPECT_FALSE(blockingWait(offline.session().sendOtp(QStringLiteral("09120000000"))).has_value());
    EXPECT_EQ(offline.session().state().error, QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید."));
}

TEST_F(SessionTest, VerifyOtpPersistsOnlyACompleteSession)
{
    // Token, refresh token and user are all there and only the gate secret is missing, yet nothing
    // may be stored.
    onJson("POST /api/auth/otp/verify", Json{{"token", "t1"}, {"refresh_token", "r1"}, {"user", kUser}});
    blockingWait(session().verifyOtp(QStringLiteral("12345"), QString(), QString(), QStringLiteral("09120000000")));
    EXPECT_EQ(session().state().error, QStringLiteral("Bad state: Server did not return a gate secret."));
    EXPECT_FALSE(session().state().signedIn());
    EXPECT_FALSE(storedToken().has_value());
    // Compared as text, so the field order counts too. The empty name and national id are left out
    // of the body and not sent as empty strings.
    EXPECT_EQ(sentJson("POST /api/auth/otp/verify").dump(),
              R"({"phone":"09120000000","code":"12345","client":"user"})");

    // Here the gate secret is present but the token is empty, which gives the general sentence for
    // a failed sign-in and not the state error above.
    onJson("POST /api/auth/otp/verify", Json{{"token", ""}, {"user", kUser}, {"gate_secret", "g"}});
    blockingWait(session().verifyOtp(QStringLiteral("1"), QString(), QString(), QStringLiteral("0912")));
    EXPECT_EQ(session().state().error, QStringLiteral("ورود ناموفق بود."));

    // For a 422 the message listed under the field in errors is shown to the user word for word.
    onJson("POST /api/auth/otp/verify", Json{{"errors", Json{{"code", Json::array({"کد نادرست است"})}}}}, 422);
    blockingWait(session().verifyOtp(QStringLiteral("1"), QString(), QString(), QStringLiteral("0912")));
    EXPECT_EQ(session().state().error, QStringLiteral("کد نادرست است"));

    onJson("POST /api/auth/otp/verify",
           Json{{"token", "t2"}, {"refresh_token", "r2"}, {"gate_secret", "g2"}, {"user", kUser}});
    blockingWait(session().verifyOtp(QStringLiteral("1"), QStringLiteral("سارا"), QStringLiteral("0012345678"),
                                     QStringLiteral("0912")));
    EXPECT_TRUE(session().state().signedIn());
    EXPECT_EQ(session().state().token, QStringLiteral("t2"));
    // Success also clears the error that the failed attempt before it left in the state.
    EXPECT_FALSE(session().state().error.has_value());
    EXPECT_EQ(storedToken(), QStringLiteral("t2"));
    EXPECT_EQ(storedRefresh(), QStringLiteral("r2"));
    EXPECT_EQ(blockingWait(tokens().readGateSecret()), QStringLiteral("g2"));
    // Takes the last request because this test has called the route four times. Name and national
    // id now follow the client, and the id travels as text, so its leading zeros stay.
    EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()).dump(),
              R"({"phone":"0912","code":"1","client":"user","name":"سارا","national_id":"0012345678"})");
}

TEST_F(SessionTest, LockKeepsTheUserAndUnlockRenewsOrSignsOut)
{
    blockingWait(session().lockHotSession());
    blockingWait(session().unlockHotSession());
    EXPECT_TRUE(server.requests().isEmpty()) << "signed out: lock and unlock do nothing";

    signIn();
    onJson("GET /api/auth/me", Json{{"user", kUser}});
    blockingWait(session().bootstrap());
    blockingWait(session().lockHotSession());
    EXPECT_TRUE(session().state().locked());
    // A lock drops the access token from the store but keeps the refresh token, which the unlock
    // needs to get a new one.
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_EQ(storedRefresh(), QStringLiteral("refresh-1"));

    onJson("POST /api/auth/refresh",
           Json{{"token", "access-2"}, {"refresh_token", "refresh-2"}, {"gate_secret", "gate-2"}});
    blockingWait(session().unlockHotSession());
    EXPECT_EQ(session().state().token, QStringLiteral("access-2"));
    // The refresh reply carries no user, yet user 7 is still there after the unlock.
    EXPECT_EQ(session().state().user->id, 7);

    blockingWait(session().lockHotSession());
    // This renewal lacks a refresh token and a gate secret. An incomplete reply is not taken over
    // in part: the session ends and the stored refresh token is cleared.
    onJson("POST /api/auth/refresh", Json{{"token", "x"}});
    blockingWait(session().unlockHotSession());
    EXPECT_FALSE(session().state().signedIn());
    EXPECT_FALSE(storedRefresh().has_value());
}

TEST_F(SessionTest, LogoutEndsLocallyWhateverTheServerSays)
{
    signIn();
    onJson("GET /api/auth/me", Json{{"user", kUser}});
    blockingWait(session().bootstrap());
    // The logout request itself fails here, and the local session must still end.
    on("POST /api/auth/logout", resetReply());
    blockingWait(session().logout());
    // Comparing with a default-built state covers more than signedIn(): leftovers such as a user
    // or an error would show as well.
    EXPECT_EQ(session().state(), SessionState{});
    EXPECT_FALSE(storedRefresh().has_value());
    EXPECT_TRUE(sent("POST /api/auth/logout").front().body.isEmpty());

    // Runs after the logout, so applyUser puts the user into a state that holds none.
    UserAccount account;
    account.id = 3;
    session().applyUser(account);
    EXPECT_EQ(session().state().user->id, 3);
}
