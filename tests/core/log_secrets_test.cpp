#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

using namespace lms;
using lms::test::ScriptedReply;

namespace {

QStringList g_log;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    g_log << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

class LogSecretsTest : public test::PlatformFixture { };

} // namespace

// A whole sign-in, a renewal, failing requests and a failing playback end, with every
// category of ours at debug level: none of the secrets may reach the log.
TEST_F(LogSecretsTest, SignInAndRenewalLeaveNoSecretInTheLog)
{
    QLoggingCategory::setFilterRules(QStringLiteral("lms.*=true"));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);

    const Json user = Json{{"id", 1}, {"role", "student"}};
    onJson("POST /api/auth/otp/send", Json{{"message", "ok"}});
    onJson("POST /api/auth/otp/verify",
           Json{{"token", "tok-AAAA1111"},
                {"refresh_token", "ref-BBBB2222"},
                {"gate_secret", "gate-CCCC3333"},
                {"user", user}});
    SessionNotifier &session = container->session();
    blockingWait(session.sendOtp(QStringLiteral("09120000000")));
    blockingWait(session.verifyOtp(QStringLiteral("12345"), QString(), QString(), QStringLiteral("09120000000")));
    ASSERT_TRUE(session.state().signedIn());

    int meCalls = 0;
    server.handler = [&](const test::RecordedRequest &r) -> ScriptedReply {
        if (r.target == "/api/auth/refresh") {
            return {200, R"({"token":"tok-DDDD4444","refresh_token":"ref-EEEE5555","gate_secret":"gate-FFFF6666"})"};
        }
        if (r.target == "/api/auth/me") {
            return ++meCalls == 1 ? ScriptedReply{401, R"({"message":"Unauthenticated."})"}
                                  : ScriptedReply{200, QByteArray::fromStdString(Json{{"user", user}}.dump())};
        }
        ScriptedReply reset;
        reset.reset = true;
        return reset;
    };
    blockingWait(container->repository().me());
    blockingWait(container->repository().endPlayback(QStringLiteral("play-GGGG7777")));
    blockingWait(session.logout());

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    ASSERT_FALSE(g_log.isEmpty()) << "the scenario should have logged something";
    const QString all = g_log.join(QLatin1Char('\n'));
    for (const QString &secret :
         {QStringLiteral("tok-AAAA1111"), QStringLiteral("ref-BBBB2222"), QStringLiteral("gate-CCCC3333"),
          QStringLiteral("tok-DDDD4444"), QStringLiteral("ref-EEEE5555"), QStringLiteral("gate-FFFF6666"),
          QStringLiteral("play-GGGG7777"), QString::fromLatin1(certs.clientSecret)}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << " in:\n" << all.toStdString();
    }
}
