/*
 * Drives a real ApiClient over TLS against a local scripted server and checks both what reached
 * the wire and what the caller got back. A test sets server.handler to script the answers, sends
 * through call() or failure(), then reads server.requests() and recomputes the signatures from the
 * recorded headers and body. The pin set and the install secret are process-wide, so the fixture
 * replaces them before it builds the client and puts them back afterwards. The ApiMessages tests
 * at the end need no server: they turn errors straight into the sentence a student reads.
 */
#include "SpinWait.h"
#include "TlsTestServer.h"
#include "api/ApiClient.h"
#include "api/ApiMessages.h"
#include "api/HttpTransport.h"
#include "async/BlockingWait.h"
#include "errors/Errors.h"
#include "pinning/ApiPins.h"
#include "signing/AppGate.h"
#include "startup/SessionActivity.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <atomic>

using namespace lms;
using lms::test::RecordedRequest;
using lms::test::ScriptedReply;

namespace {

// The test's own check of a request's signature, independent of the client's signing code.
bool signatureValid(const RecordedRequest &request, const QByteArray &key)
{
    // The query is not part of the signed text: /api/courses?q=x is signed as /api/courses.
    const QByteArray path = request.target.split('?').value(0);
    // The signed line is user|timestamp|nonce|method|path|hex SHA-256 of the body. The order and
    // the separators are a contract with the server, so a change to either here must match the
    // client's signing code. A missing header becomes an empty part.
    const QByteArray line = "user|" + request.headers.value("X-Tarnik-Ts").value_or("") + '|'
        + request.headers.value("X-Tarnik-Nonce").value_or("") + '|' + request.method + '|' + path + '|'
        + QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
    const QByteArray expected = QMessageAuthenticationCode::hash(line, key, QCryptographicHash::Sha256).toHex();
    return request.headers.value("X-Tarnik-Sign") == expected;
}

ScriptedReply json(int status, const Json &body)
{
    return {status, QByteArray::fromStdString(body.dump())};
}

// Stands for a connection that drops without an HTTP answer, which the client reports as a network
// failure with no status.
ScriptedReply resetReply()
{
    ScriptedReply reply;
    reply.reset = true;
    return reply;
}

// Members are built in the order they are declared: the certificates come first because the server
// is made from them, and the client, created in SetUp, is destroyed before the store and the
// server it works with.
class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is replaced, so that TearDown can give later tests in the same
        // process the values they expect.
        savedPins = ApiPins::pinSet();
        savedSecret = AppGate::installSecret();
        AppGate::setInstallSecret(certs.clientSecret);
        ApiPins::setPinSet({QStringLiteral("localhost"), {certs.pin}});
        // Removes an access token left in the store, so that a test which does not call signIn
        // starts signed out.
        blockingWait(tokens.clearToken());
        client = std::make_unique<ApiClient>(tokens, optionsFor(QStringLiteral("localhost")));
    }
    void TearDown() override
    {
        ApiPins::setPinSet(savedPins);
        AppGate::setInstallSecret(savedSecret);
    }

    ApiClientOptions optionsFor(const QString &host) const
    {
        ApiClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://%1:%2").arg(host).arg(server.port()));
        options.ssl = certs.clientConfiguration();
        // Keeps the waits between attempts short; a test that needs time to act during a wait sets
        // a longer step.
        options.retryStep = std::chrono::milliseconds(20);
        return options;
    }

    // Stores all three credentials, because a session request needs more than the access token:
    // the gate secret is its signing key, and the refresh token is what a renewal sends.
    void signIn(const QString &token = QStringLiteral("access-1"), const QString &gate = QStringLiteral("gate-1"))
    {
        blockingWait(tokens.saveToken(token));
        blockingWait(tokens.saveRefreshToken(QStringLiteral("refresh-1")));
        blockingWait(tokens.saveGateSecret(gate));
    }

    ApiResponse call(ApiRequest request) { return blockingWait(client->send(std::move(request))); }

    // Returns the error so that a test can look at its parts. Other exception types pass through
    // and fail the test, and an unexpected success becomes an exception too, so it cannot go
    // unnoticed.
    ApiException failure(ApiRequest request)
    {
        try {
            blockingWait(client->send(std::move(request)));
        } catch (const ApiException &e) {
            return e;
        }
        throw std::runtime_error("the request did not fail");
    }

    test::TestCertificates certs = test::TestCertificates::generate();
    test::TlsTestServer server{certs};
    TokenStore tokens{AppSecrets::forNamespace(QStringLiteral("user"))};
    std::unique_ptr<ApiClient> client;
    PinSet savedPins;
    QByteArray savedSecret;
};

} // namespace

TEST_F(ApiClientTest, PreSessionRequestsUseTheInstallSecretAndSendTheHashedBytes)
{
    // A hand-moved clock makes the idle time exact. After the first reading it moves on by 60
    // seconds; if the request counted as activity, the idle time read at the end would be less
    // than 60,000 ms.
    qint64 now = 1'000'000;
    SessionActivity::resetForTesting([&] { return now; });
    (void)SessionActivity::idleForMs();
    now += 60'000;

    server.handler = [](const RecordedRequest &) { return json(200, Json{{"ok", true}}); };
    const ApiResponse response = call(
        ApiRequest::withJson("POST", QStringLiteral("/api/auth/otp/send"), Json{{"mobile", "09120000000"}, {"a", 1}}));
    EXPECT_EQ(response.body, (Json{{"ok", true}}));

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &sent = server.requests().front();
    // The keys keep the order in which they were given, mobile before a. The comparison is on
    // exact bytes because the signature covers their hash: serialising the body a second time in
    // another order would break it.
    EXPECT_EQ(sent.body, R"({"mobile":"09120000000","a":1})");
    EXPECT_TRUE(signatureValid(sent, certs.clientSecret));
    EXPECT_EQ(sent.headers.value("Accept"), "application/json");
    EXPECT_EQ(sent.headers.value("User-Agent"), "TarnikLMS-User/1.0");
    EXPECT_EQ(sent.headers.value("X-Tarnik-Client"), "user");
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(sent.headers.contains("Authorization"));
    // Install-secret paths are not session activity.
    EXPECT_EQ(SessionActivity::idleForMs(), 60'000);
    // The installed clock refers to the local variable now, so it has to be taken out before the
    // test returns.
    SessionActivity::resetForTesting({});
}

TEST_F(ApiClientTest, SessionRequestsCarryBearerAndGateSignatureAndKeepTheCallersAccept)
{
    signIn();
    server.handler = [](const RecordedRequest &) { return json(200, Json::array({1, 2})); };
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/courses"));
    request.query = {{QStringLiteral("q"), QStringLiteral("پایتون")}};
    // Written in lower case on purpose: header names match regardless of case, so this replaces
    // the default application/json instead of adding a second Accept.
    request.headers.set("accept", "*/*");
    call(request);

    const RecordedRequest &sent = server.requests().front();
    EXPECT_EQ(sent.target, "/api/courses?q=%D9%BE%D8%A7%DB%8C%D8%AA%D9%88%D9%86");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.headers.value("Accept"), "*/*");
    // The gate secret must be the key, and the check after it rules out the install secret that
    // signs requests made before a session.
    EXPECT_TRUE(signatureValid(sent, "gate-1"));
    EXPECT_FALSE(signatureValid(sent, certs.clientSecret));
}

// Without stored credentials the request ends inside the client. The error carries an English
// message for developers, which ApiMessages replaces with the Persian one, and the server sees no
// connection at all.
TEST_F(ApiClientTest, SignedOutSessionRequestIsRejectedBeforeTheNetwork)
{
    const ApiException e = failure(ApiRequest::get(QStringLiteral("/api/me")));
    EXPECT_EQ(e.kind(), ApiErrorKind::cancelled);
    EXPECT_EQ(e.message(), QStringLiteral("Session expired. Sign in again."));
    EXPECT_EQ(ApiMessages::messageFrom(e), QStringLiteral("نشست منقضی شده. دوباره وارد شوید."));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(ApiClientTest, ExpiredTokenIsRenewedOnceAndTheRequestReplayed)
{
    signIn();
    int meCalls = 0;
    // The refresh path returns before the counter, so meCalls counts calls to /api/me alone. Those
    // get 401 until they carry access-2, which means the replay passes only if it uses the renewed
    // token.
    server.handler = [&](const RecordedRequest &r) -> ScriptedReply {
        if (r.target == "/api/auth/refresh") {
            return json(200, Json{{"token", "access-2"}, {"refresh_token", "refresh-2"}, {"gate_secret", "gate-2"}});
        }
        ++meCalls;
        if (r.headers.value("Authorization") == "Bearer access-2") {
            return json(200, Json{{"id", 1}});
        }
        return json(401, Json{{"message", "Unauthenticated."}});
    };
    const ApiResponse response = call(ApiRequest::get(QStringLiteral("/api/me")));
    EXPECT_EQ(response.body, (Json{{"id", 1}}));
    EXPECT_EQ(meCalls, 2);

    const auto &requests = server.requests();
    // The three requests are the refused call, the renewal and the replay. The renewal is signed
    // with the install secret and has no bearer, since the session it replaces has expired. The
    // replay is signed again with the new gate secret and a new nonce; sending the old headers
    // again would fail.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].target, "/api/auth/refresh");
    EXPECT_EQ(requests[1].body, R"({"refresh_token":"refresh-1"})");
    EXPECT_TRUE(signatureValid(requests[1], certs.clientSecret));
    EXPECT_FALSE(requests[1].headers.contains("Authorization"));
    EXPECT_TRUE(signatureValid(requests[2], "gate-2"));
    EXPECT_NE(requests[2].headers.value("X-Tarnik-Nonce"), requests[0].headers.value("X-Tarnik-Nonce"));

    // All three credentials are replaced together. Keeping the old gate secret beside the new
    // token would leave later requests signed with the wrong key.
    EXPECT_EQ(blockingWait(tokens.readToken()), QStringLiteral("access-2"));
    EXPECT_EQ(blockingWait(tokens.readRefreshToken()), QStringLiteral("refresh-2"));
    EXPECT_EQ(blockingWait(tokens.readGateSecret()), QStringLiteral("gate-2"));
    EXPECT_FALSE(client->isRefreshing());
}

TEST_F(ApiClientTest, RenewalThatCannotHelpLeavesTheFirst401)
{
    struct Case {
        const char *path;
        Json renewal;
        // 2 means the call and a renewal but no replay; 1 means that no renewal was tried.
        int expectedRequests;
    };
    const Case cases[] = {
        // No gate secret in the renewal answer: nothing stored, the first 401 returns.
        {"/api/me", Json{{"token", "access-2"}, {"refresh_token", "refresh-2"}}, 2},
        {"/api/me", Json{{"token", "access-2"}, {"refresh_token", "refresh-2"}, {"gate_secret", ""}}, 2},
        // Paths that must never trigger a renewal.
        {"/api/auth/password/set", Json{{"token", "x"}, {"refresh_token", "y"}, {"gate_secret", "z"}}, 1},
        {"/api/auth/login", Json{{"token", "x"}, {"refresh_token", "y"}, {"gate_secret", "z"}}, 1},
    };
    for (const auto &c : cases) {
        // Puts the same credentials back for every case, so that the token check at the end of the
        // loop does not depend on the case before.
        signIn();
        // The server keeps its record across cases, so each case is counted as a difference.
        const int before = static_cast<int>(server.requests().size());
        server.handler = [&](const RecordedRequest &r) -> ScriptedReply {
            if (r.target == "/api/auth/refresh") {
                return json(200, c.renewal);
            }
            return json(401, Json{{"message", "Unauthenticated."}});
        };
        const ApiException e = failure(ApiRequest::get(QString::fromLatin1(c.path)));
        EXPECT_EQ(e.status(), 401) << c.path;
        // The error names the caller's own path, not /api/auth/refresh, even when a renewal was
        // made in between.
        EXPECT_EQ(e.request().path, QString::fromLatin1(c.path));
        EXPECT_EQ(static_cast<int>(server.requests().size()) - before, c.expectedRequests) << c.path;
        EXPECT_EQ(blockingWait(tokens.readToken()), QStringLiteral("access-1")) << c.path;
    }
}

TEST_F(ApiClientTest, ConnectionResetsAreRetriedTwiceForEveryMethod)
{
    signIn();
    int attempts = 0;
    server.handler = [&](const RecordedRequest &) -> ScriptedReply {
        ++attempts;
        // Attempts 1 and 2 are reset and attempt 3 is answered: one send plus two retries. A POST
        // is used because it is repeated just as a GET is.
        if (attempts < 3) {
            return resetReply();
        }
        return json(200, Json{{"saved", true}});
    };
    EXPECT_EQ(call(ApiRequest::withJson("POST", QStringLiteral("/api/notes"), Json{{"body", "x"}})).body,
              (Json{{"saved", true}}));
    EXPECT_EQ(attempts, 3);
    // Each attempt is signed afresh.
    EXPECT_NE(server.requests()[0].headers.value("X-Tarnik-Nonce"),
              server.requests()[2].headers.value("X-Tarnik-Nonce"));

    attempts = 0;
    server.handler = [&](const RecordedRequest &) -> ScriptedReply {
        ++attempts;
        return resetReply();
    };
    const ApiException e = failure(ApiRequest::get(QStringLiteral("/api/courses")));
    EXPECT_EQ(attempts, 3);
    // retryAttempt counts from 0, so the third and last attempt carries 2. shouldRetry still
    // answers true for it: it judges the kind of failure, while the limit on attempts is kept
    // elsewhere.
    EXPECT_EQ(e.request().retryAttempt, 2);
    EXPECT_TRUE(ApiClient::shouldRetry(e));
    EXPECT_EQ(ApiMessages::messageFrom(e), QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید."));
}

// A client released while a request waits to retry (the window closing during a network
// failure): when the wait is over the request ends with its failure and touches nothing of the
// released client.
TEST_F(ApiClientTest, ARequestWaitingToRetryEndsWithItsFailureWhenTheClientIsReleased)
{
    // Static because a Qt message handler is a plain function pointer and its lambda can capture
    // nothing. Atomic because Qt may call the handler from any thread that logs.
    static std::atomic_bool retrying{false};
    retrying = false;
    // The wait to retry is seen through the client's log line, so its category must be switched
    // on. Rewording that line so that it no longer contains "retrying" makes this test time out.
    QLoggingCategory::setFilterRules(QStringLiteral("lms.*=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              if (message.contains(QLatin1String("retrying"))) {
                  retrying = true;
              }
          });
    ApiClientOptions options = optionsFor(QStringLiteral("localhost"));
    // Long enough for the client to be released while the request is still waiting; the fixture's
    // 20 ms could be over first.
    options.retryStep = std::chrono::milliseconds(300);
    client = std::make_unique<ApiClient>(tokens, options);
    signIn();
    int attempts = 0;
    server.handler = [&](const RecordedRequest &) -> ScriptedReply {
        ++attempts;
        return resetReply();
    };

    // The task starts running at once and is held here without being awaited, so that the client
    // can be destroyed while it is pending.
    QCoro::Task<ApiResponse> pending = client->send(ApiRequest::get(QStringLiteral("/api/courses")));
    const bool waited = test::spinUntil([] { return retrying.load(); });
    // Logging is restored before the assertion, because a failed ASSERT leaves the test at once
    // and would keep the handler installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(waited) << "the first attempt was not reset";
    client.reset();

    try {
        blockingWait(std::move(pending));
        ADD_FAILURE() << "the request succeeded";
    } catch (const ApiException &e) {
        // The error is that of the first attempt, number 0. Together with the single attempt
        // counted by the server, this shows that no retry was sent after the release.
        EXPECT_EQ(e.request().retryAttempt, 0);
        EXPECT_EQ(ApiMessages::messageFrom(e), QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید."));
    }
    EXPECT_EQ(attempts, 1);
}

TEST_F(ApiClientTest, PinnedHostWithAnotherKeyIsRefusedWithoutRetry)
{
    // A pin that does not match the server's key, while the certificate chain itself stays valid,
    // so that the pin alone causes the refusal.
    ApiPins::setPinSet({QStringLiteral("localhost"), {QByteArray(64, 'a')}});
    server.handler = [](const RecordedRequest &) { return json(200, Json::object()); };
    const ApiException e = failure(ApiRequest::withJson("POST", QStringLiteral("/api/auth/otp/send"), Json::object()));
    EXPECT_EQ(e.kind(), ApiErrorKind::badCertificate);
    EXPECT_EQ(ApiMessages::messageFrom(e), QStringLiteral("گواهی امنیتی سرور پذیرفته نشد."));
    EXPECT_TRUE(server.requests().isEmpty()) << "no request byte may reach a refused host";
    // One connection was opened for the handshake and then dropped. A second one would mean that
    // the refusal had been retried like a network failure.
    EXPECT_EQ(server.connectionCount(), 1);

    // The same certificate presented for a host that is not pinned passes on chain validation alone.
    ApiClient other(tokens, optionsFor(QStringLiteral("127.0.0.1")));
    // The request count becomes 1 with this call, so the refused request before it left nothing on
    // the server.
    blockingWait(other.send(ApiRequest::withJson("POST", QStringLiteral("/api/auth/otp/send"), Json::object())));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ApiClientTest, MultipartFormsAreSignedByTheirShape)
{
    signIn();
    server.handler = [](const RecordedRequest &) { return json(200, Json::object()); };
    ApiRequest request{"POST", QStringLiteral("/api/support/tickets/4/voice")};
    request.body = MultipartForm{
        {{QStringLiteral("duration_ms"), QStringLiteral("4210")}},
        {{QStringLiteral("voice"), QByteArray(18000, 'v'), QStringLiteral("clip.wav"), QStringLiteral("audio/wav")}}};
    call(request);
    const RecordedRequest &sent = server.requests().front();
    EXPECT_TRUE(sent.headers.value("Content-Type").value_or("").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(sent.body.contains(QByteArray(18000, 'v')));
    RecordedRequest canonical = sent;
    // For a form the signature covers a short description, not the multipart bytes: each field
    // gives its name and the length of its value, each file its name and size. The value 4210 has
    // four characters, hence duration_ms=4, and the clip gives 18000. The boundary, the file name
    // and the content type do not enter. The copy keeps the timestamp, nonce and signature that
    // were sent, so only the body is swapped for the check.
    canonical.body = "duration_ms=4&file:voice:18000";
    EXPECT_TRUE(signatureValid(canonical, "gate-1"));
}

TEST_F(ApiClientTest, MissingInstallSecretBecomesTheConfigurationSentence)
{
    // An empty secret stands for a build without one. The request must stop before a connection is
    // opened, since it could not be signed.
    AppGate::setInstallSecret({});
    const ApiException e = failure(ApiRequest::withJson("POST", QStringLiteral("/api/auth/otp/send"), Json::object()));
    EXPECT_TRUE(ApiMessages::messageFrom(e).startsWith(QStringLiteral("پیکربندی اپ ناقص است (LMS_CLIENT_SECRET).")));
    EXPECT_EQ(server.connectionCount(), 0);
}

// What a gateway, a proxy or an overloaded server answers carries no message of the platform's;
// the student still reads one Persian sentence, never the HTTP layer's English.
TEST_F(ApiClientTest, FailuresWithoutAServerMessageReadAsPersianSentences)
{
    ApiClientOptions options = optionsFor(QStringLiteral("localhost"));
    // Bounds the wait for the answer that stalls, so this case ends quickly.
    options.limits.receive = std::chrono::milliseconds(300);
    client = std::make_unique<ApiClient>(tokens, options);
    signIn();
    struct Case {
        const char *name;
        ScriptedReply reply;
        const char *sentence;
    };
    // Status and body are valid, so the failure can come only from the answer not arriving in
    // full.
    ScriptedReply stalled = json(200, Json{{"data", Json::array()}});
    stalled.stallAfter = 3;
    const QList<Case> cases{
        {"a gateway's 502 page",
         {502, "<html><body>502 Bad Gateway</body></html>", "text/html"},
         "سرور پاسخ معتبری نداد (کد 502). لطفاً دوباره تلاش کنید."},
        {"an empty 503", {503, {}, "text/plain"}, "سرور پاسخ معتبری نداد (کد 503). لطفاً دوباره تلاش کنید."},
        {"a 429 in plain text",
         {429, "slow down", "text/plain"},
         "سرور پاسخ معتبری نداد (کد 429). لطفاً دوباره تلاش کنید."},
        {"an answer that stops coming", stalled, "سرور در زمان مقرر پاسخ نداد. لطفاً دوباره تلاش کنید."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.handler = [&](const RecordedRequest &) { return c.reply; };
        const QString sentence = ApiMessages::messageFrom(failure(ApiRequest::get(QStringLiteral("/api/courses"))));
        EXPECT_EQ(sentence, QString::fromUtf8(c.sentence));
        // Digits are allowed because the status code is part of some sentences; a Latin letter
        // would mean that text from the page or from the HTTP layer had leaked through.
        EXPECT_FALSE(sentence.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << sentence.toStdString();
    }
}

// Failures that are not server-call errors: an answer of the wrong shape, or a step of our own
// failing with an English description (the stream proxy's connection failures), still reach
// the student as a Persian sentence; Persian texts of our own pass unchanged.
TEST(ApiMessages, OtherFailuresReadAsPersianSentences)
{
    // The generic parameter keeps the concrete type of each error inside the exception pointer.
    // messageFrom chooses by that type, so passing a base class here would test another branch.
    const auto of = [](auto error) { return ApiMessages::messageFrom(std::make_exception_ptr(error)); };
    const QString unreadable = QStringLiteral("پاسخ سرور خوانا نبود. لطفاً دوباره تلاش کنید.");
    EXPECT_EQ(of(JsonTypeError(QStringLiteral("answer"), QStringLiteral("an object"))), unreadable);
    EXPECT_EQ(of(FormatError(QStringLiteral("expires_at is not a date"))), unreadable);
    // A plain runtime_error is judged by its text: the English description is replaced by a
    // general sentence, while the Persian one in the next check is shown as it is.
    EXPECT_EQ(of(std::runtime_error("media connection failed: RemoteHostClosedError")),
              QStringLiteral("ارتباط با سرور درست انجام نشد. لطفاً دوباره تلاش کنید."));
    EXPECT_EQ(of(std::runtime_error("طول جریان ویدیو معتبر نیست.")), QStringLiteral("طول جریان ویدیو معتبر نیست."));
    // A missing gate secret reads as an expired session, since signing in again is what restores
    // it.
    EXPECT_EQ(of(StateError(QStringLiteral("Session gate secret missing. Sign in again."))),
              QStringLiteral("نشست منقضی شده. دوباره وارد شوید."));
}

TEST(ApiMessages, SentenceRules)
{
    // Builds the error with the transport's own status sentence in it, so the cases also show that
    // this text is not what the student gets.
    const auto withBody = [](int status, const Json &body) {
        ApiResponse response;
        response.status = status;
        response.body = body;
        return ApiException(ApiErrorKind::badResponse, ApiRequest::get(QStringLiteral("/api/x")), response, {},
                            HttpTransport::statusSentence(status));
    };
    struct Case {
        ApiException error;
        const char *sentence;
    };
    // For a 422 the first message of the first field wins: subject gives the sentence about short
    // text and the "x" under body is ignored. A field may hold a list or a bare string, and with
    // empty errors the message key is tried next. Known validation keys are translated, and
    // Persian text passes through. A body that is not an object, or has no message, falls back to
    // a sentence for its status, and 418, which has none of its own, gets the general one with the
    // code.
    const Case cases[] = {
        {withBody(
             422,
             Json{{"errors", Json{{"subject", Json::array({"validation.min.string"})}, {"body", Json::array({"x"})}}}}),
         "متن واردشده کوتاه است. حداقل 3 کاراکتر بنویسید."},
        {withBody(422, Json{{"errors", Json{{"body", "validation.required"}}}}), "این فیلد الزامی است."},
        {withBody(422, Json{{"errors", Json{{"body", Json::array({"نام کوتاه است"})}}}}), "نام کوتاه است"},
        {withBody(422, Json{{"errors", Json::object()}}), "اطلاعات واردشده معتبر نیست. دوباره بررسی کنید."},
        {withBody(422, Json{{"errors", Json::object()}, {"message", "validation.max.string"}}),
         "متن واردشده بیش از حد طولانی است."},
        {withBody(403, Json{{"message", "این دوره غیرفعال است"}}), "این دوره غیرفعال است"},
        {withBody(500, Json{{"message", "Server Error"}}), "خطای سرور رخ داد. لطفاً دوباره تلاش کنید."},
        {withBody(400, Json{{"message", "validation.email"}}), "اطلاعات واردشده معتبر نیست. دوباره بررسی کنید."},
        {withBody(402, Json::array()), "برای دیدن این درس باید دوره را بخرید."},
        {withBody(403, "forbidden"), "اجازه این عملیات وجود ندارد."},
        {withBody(404, nullptr), "مورد درخواستی یافت نشد یا دیگر در دسترس نیست."},
        {withBody(500, Json::object()), "خطای سرور. لطفاً دوباره تلاش کنید."},
        {withBody(418, Json::object()), "سرور پاسخ معتبری نداد (کد 418). لطفاً دوباره تلاش کنید."},
        {ApiException(ApiErrorKind::connectTimeout, ApiRequest::get(QStringLiteral("/x"))),
         "خطای شبکه. اتصال به سرور را بررسی کنید."},
        {ApiException(ApiErrorKind::unknown, ApiRequest::get(QStringLiteral("/x"))),
         "خطای شبکه. اتصال به سرور را بررسی کنید."},
        {ApiException(ApiErrorKind::cancelled, ApiRequest::get(QStringLiteral("/x")), std::nullopt,
                      {ApiUnderlyingError::Type::state, QStringLiteral("Session gate secret missing. Sign in again.")}),
         "نشست منقضی شده. دوباره وارد شوید."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ApiMessages::messageFrom(c.error), QString::fromUtf8(c.sentence)) << c.error.what();
    }
}
