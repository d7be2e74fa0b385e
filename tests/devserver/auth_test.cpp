/*
 * Exercises a running server's request signing, sign-in, sessions and input checks through real
 * HTTP requests. The fixture gives each of its tests a new server process and a client bound to
 * it, so accounts, notes and used nonces do not carry over. Most tests sign in first with a number
 * that already has an account, then compare status codes and JSON replies. The token expiry test
 * starts its own server because it needs a short token lifetime.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace lms::test;

namespace {

class DevServerAuth : public ::testing::Test {
protected:
    // Declared before client, which keeps a reference to it; members are destroyed in reverse
    // order, so the client goes first.
    DevServerProcess server;
    TestClient client{server};

    // A fatal failure here makes GoogleTest skip the test body, so requests are not sent to a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.startError().toStdString(); }
};

// Gives an empty string when the body is not JSON, has no message or has one that is not text.
// Checking contains() first matters because operator[] on a const object requires the key to
// exist.
std::string messageOf(const Reply &reply)
{
    const Json body = reply.json();
    return body.is_object() && body.contains("message") && body["message"].is_string()
        ? body["message"].get<std::string>()
        : std::string();
}

} // namespace

TEST_F(DevServerAuth, RejectsEverySignatureFaultWith401AndAcceptsTheCorrectRequest)
{
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    const QByteArray body = R"({"lesson_id":1,"body":"note text","position_seconds":3})";
    struct Case {
        const char *name;
        SignOptions sign;
    };
    SignOptions wrongKey;
    wrongKey.key = QByteArray(64, 'a');
    SignOptions installKeyOnSessionPath;
    // This secret is right for the sign-in paths, so the case shows that the server picks the key
    // by path.
    installKeyOnSessionPath.key = server.installSecret().toUtf8();
    SignOptions stale;
    // One second beyond 300 in either direction; TimestampInsideTheWindowIsAccepted covers the
    // near side with 290.
    stale.timestampShift = -301;
    SignOptions future;
    future.timestampShift = 301;
    SignOptions altered;
    // The hash covers "other text" while "note text" is sent, as if the body had changed on the
    // way.
    altered.signedBody = R"({"lesson_id":1,"body":"other text","position_seconds":3})";
    SignOptions unsigned_;
    unsigned_.omitSigning = true;
    SignOptions shortNonce;
    shortNonce.nonce = "abc";
    const Case cases[] = {{"wrong key", wrongKey},        {"install key on session path", installKeyOnSessionPath},
                          {"stale timestamp", stale},     {"future timestamp", future},
                          {"altered body", altered},      {"no signing headers", unsigned_},
                          {"malformed nonce", shortNonce}};
    // Apart from the malformed one, nonces are random for each request, so a 401 here does not
    // come from a replay.
    for (const Case &c : cases) {
        const Reply reply = client.send("POST", QStringLiteral("/api/notes"), body, c.sign);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_FALSE(messageOf(reply).empty()) << c.name;
    }
    // Nothing of the rejected requests reached the database.
    const Reply notes = client.send("GET", QStringLiteral("/api/notes?lesson_id=1"));
    ASSERT_EQ(notes.status, 200);
    const Json list = notes.json()["data"];
    for (const auto &note : list) {
        EXPECT_NE(note["body"], "note text");
    }
    // The same body with default signing succeeds, so the session and body were good and the 401s
    // above came from the signing.
    EXPECT_EQ(client.send("POST", QStringLiteral("/api/notes"), body).status, 200);
}

TEST_F(DevServerAuth, TimestampInsideTheWindowIsAccepted)
{
    // Ten seconds short of 300, which leaves time for the request to reach the server on a slow
    // machine.
    for (const qint64 shift : {-290, 290}) {
        SignOptions sign;
        sign.timestampShift = shift;
        EXPECT_EQ(
            client.sendJson("POST", QStringLiteral("/api/auth/otp/send"), Json{{"phone", "09120000000"}}, sign).status,
            200)
            << shift;
    }
}

TEST_F(DevServerAuth, ReplayedNonceIsRejected)
{
    SignOptions sign;
    // Fixed by hand because send() would otherwise draw a new nonce for the second request. That
    // request is correctly signed and timely, so the reused nonce is what gets it refused.
    sign.nonce = "0123456789abcdef0123456789abcdef";
    const Json body{{"phone", "09120000000"}, {"client", "user"}};
    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/auth/otp/send"), body, sign).status, 200);
    const Reply replay = client.sendJson("POST", QStringLiteral("/api/auth/otp/send"), body, sign);
    EXPECT_EQ(replay.status, 401);
    EXPECT_FALSE(messageOf(replay).empty());
}

TEST_F(DevServerAuth, SessionPathsNeedABearerTokenAndItsGateSecret)
{
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    const QString token = client.accessToken;
    // Only the token changes; gateSecret stays, so the signature is still made with the session's
    // key and the 401 is about the token.
    client.accessToken.clear();
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).status, 401);
    client.accessToken = QStringLiteral("0000");
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).status, 401);
    client.accessToken = token;
    const Reply me = client.send("GET", QStringLiteral("/api/auth/me"));
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["user"]["phone"], "09120000000");
    EXPECT_TRUE(me.json()["user"]["id"].is_number_integer());
    EXPECT_TRUE(me.json()["user"]["role"].is_string());
}

// One unregistered number goes through the whole sign-up. The failed attempts must neither create
// the account nor use up the code, since the last verify sends the same code and succeeds.
TEST_F(DevServerAuth, NewNumberSignsUpWithNameAndValidNationalId)
{
    const Json phone{{"phone", "09351112233"}, {"client", "user"}};
    const Reply sent = client.sendJson("POST", QStringLiteral("/api/auth/otp/send"), phone);
    ASSERT_EQ(sent.status, 200);
    EXPECT_EQ(sent.json()["needs_name"], true);
    EXPECT_EQ(sent.json()["message"], "کد ارسال شد.");

    const Reply bare = client.sendJson("POST", QStringLiteral("/api/auth/otp/verify"),
                                       Json{{"phone", "09351112233"}, {"code", "12345"}, {"client", "user"}});
    ASSERT_EQ(bare.status, 422);
    const Json errors = bare.json()["errors"];
    std::vector<std::string> keys;
    for (const auto &item : errors.items()) {
        keys.push_back(item.key());
        EXPECT_EQ(item.value()[0], "validation.required");
    }
    // Json is an ordered type that keeps the reply's member order, so this also checks that name
    // comes before national_id.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "national_id"}));

    // Differs from the accepted ID only in its last digit. By the Iranian check digit rule the
    // first nine digits, weighted 10 down to 2, sum to 210; 210 mod 11 is 1, so the last digit
    // must be 1, not 0.
    const Reply badId = client.sendJson("POST", QStringLiteral("/api/auth/otp/verify"),
                                        Json{{"phone", "09351112233"},
                                             {"code", "12345"},
                                             {"client", "user"},
                                             {"name", "مریم رضایی"},
                                             {"national_id", "1234567890"}});
    ASSERT_EQ(badId.status, 422);
    EXPECT_TRUE(badId.json()["errors"].contains("national_id"));

    // Name and ID are valid here, which leaves the code as the reason for the 422.
    const Reply wrongCode = client.sendJson("POST", QStringLiteral("/api/auth/otp/verify"),
                                            Json{{"phone", "09351112233"},
                                                 {"code", "99999"},
                                                 {"client", "user"},
                                                 {"name", "مریم رضایی"},
                                                 {"national_id", "1234567891"}});
    EXPECT_EQ(wrongCode.status, 422);

    const Reply ok = client.sendJson("POST", QStringLiteral("/api/auth/otp/verify"),
                                     Json{{"phone", "09351112233"},
                                          {"code", "12345"},
                                          {"client", "user"},
                                          {"name", "مریم رضایی"},
                                          {"national_id", "1234567891"}});
    ASSERT_EQ(ok.status, 200);
    const Json login = ok.json();
    EXPECT_EQ(login["token"].get<std::string>().size(), 64u);
    EXPECT_FALSE(login["gate_secret"].get<std::string>().empty());
    EXPECT_EQ(login["user"]["name"], "مریم رضایی");
    // The same request now says no name is needed, which shows that the account was stored.
    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/auth/otp/send"), phone).json()["needs_name"], false);
}

TEST(DevServerTokens, ExpiredAccessTokenIsRenewedAndTheOldCredentialsDie)
{
    // Three seconds leave the renewed token alive for the request after it, even on a loaded machine.
    DevServerProcess server({QStringLiteral("--access-ttl"), QStringLiteral("3")});
    ASSERT_TRUE(server.started()) << server.startError().toStdString();
    TestClient client(server);
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    // Wait for the lifetime to run out.
    Reply me;
    // Polls instead of sleeping a fixed time: 40 rounds of 250 ms give at least 10 seconds for a
    // 3-second lifetime, and the first 401 ends the wait.
    for (int i = 0; i < 40; ++i) {
        me = client.send("GET", QStringLiteral("/api/auth/me"));
        if (me.status == 401) {
            break;
        }
        QThread::msleep(250);
    }
    ASSERT_EQ(me.status, 401);
    EXPECT_FALSE(messageOf(me).empty());

    const QString oldAccess = client.accessToken;
    const QString oldRefresh = client.refreshToken;
    const QString oldGate = client.gateSecret;
    ASSERT_TRUE(client.refresh());
    EXPECT_NE(client.accessToken, oldAccess);
    EXPECT_NE(client.refreshToken, oldRefresh);
    EXPECT_NE(client.gateSecret, oldGate);
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/catalog")).status, 200);

    // The rotated refresh token is spent.
    TestClient stale(server);
    // The old refresh token is all this client needs, because the refresh path is signed with the
    // install secret.
    stale.refreshToken = oldRefresh;
    EXPECT_FALSE(stale.refresh());
}

TEST_F(DevServerAuth, LogoutEndsTheSession)
{
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    EXPECT_EQ(client.send("POST", QStringLiteral("/api/auth/logout")).status, 200);
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).status, 401);
    // The client still holds its refresh token, so this shows that logout ends that one as well as
    // the access token.
    EXPECT_FALSE(client.refresh());
}

TEST_F(DevServerAuth, BadInputGetsAClearStatusAndMessage)
{
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    };
    // Text that does not parse gives 400, while parsed JSON of the wrong shape gives 422. The
    // oversize body is 307200 spaces, which is not JSON either, so its 413 shows that size is
    // checked before parsing.
    const Case cases[] = {
        {"malformed JSON", "POST", QStringLiteral("/api/notes"), "{\"lesson_id\": 1,", 400},
        {"array body", "POST", QStringLiteral("/api/notes"), "[1,2]", 422},
        {"wrong member type", "POST", QStringLiteral("/api/notes"),
         R"({"lesson_id":"one","body":"x","position_seconds":1})", 422},
        {"unknown lesson", "POST", QStringLiteral("/api/notes"),
         R"({"lesson_id":999999,"body":"x","position_seconds":1})", 404},
        {"unknown course", "GET", QStringLiteral("/api/catalog/999999"), {}, 404},
        {"unknown path", "GET", QStringLiteral("/api/nothing-here"), {}, 404},
        {"wrong method", "DELETE", QStringLiteral("/api/catalog"), {}, 405},
        {"oversize body", "POST", QStringLiteral("/api/notes"), QByteArray(300 * 1024, ' '), 413},
    };
    for (const Case &c : cases) {
        const Reply reply = client.send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_FALSE(messageOf(reply).empty()) << c.name;
    }
    // A run of bad requests must not cost the user the session.
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).status, 200);
}

TEST_F(DevServerAuth, ProfileNameIsUpdatedAndValidated)
{
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    // The surname contains a zero-width non-joiner, so the comparison also shows that this
    // character survives storage.
    const Reply updated
        = client.sendJson("PUT", QStringLiteral("/api/auth/profile"), Json{{"name", "سارا احمدی‌نژاد"}});
    ASSERT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json()["user"]["name"], "سارا احمدی‌نژاد");
    const Reply tooShort = client.sendJson("PUT", QStringLiteral("/api/auth/profile"), Json{{"name", "س"}});
    ASSERT_EQ(tooShort.status, 422);
    EXPECT_EQ(tooShort.json()["errors"]["name"][0], "validation.min.string");
    // Still the earlier name: the rejected update changed nothing.
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).json()["user"]["name"],
              "سارا احمدی‌نژاد");
}
