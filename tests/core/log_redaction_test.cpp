#include "diagnostics/LogRedaction.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

using namespace lms;

TEST(LogRedaction, MasksWhatCouldBeASecretAndKeepsTheRest)
{
    struct Case {
        const char *message, *logged;
    };
    const Case cases[] = {
        // Qt's own message about the payment address, with the authority in its path
        {"Unable to detect a web browser to launch 'https://pay.tarnik.example/pay/A0123456789abcdef0123456789abcdef'",
         "Unable to detect a web browser to launch 'https://pay.tarnik.example/pay/…'"},
        // the stream proxy's address with its token
        {"open http://127.0.0.1:40123/media.ts?t=9f8e7d6c5b4a39281706f5e4d3c2b1a0 now",
         "open http://127.0.0.1:40123/media.ts?t=… now"},
        // a signed media link: signature, expiry and key masked, names kept
        {"GET https://cdn.example/media/lesson-3.mp4?Expires=1700000000&Signature=abc~DEF&Key-Pair-Id=K2 failed",
         "GET https://cdn.example/media/lesson-3.mp4?Expires=…&Signature=…&Key-Pair-Id=… failed"},
        {"gateway https://gw.example/StartPay/A00000000000000000000000000217885159#done",
         "gateway https://gw.example/StartPay/…#…"},
        {"https://student:hunter2@mirror.example/x", "https://…@mirror.example/x"},
        {"reply from https://localhost:8443/api/auth/me", "reply from https://localhost:8443/api/auth/me"},
        {"GET https://localhost:8443/api/courses/12/lessons?page=2&lesson=345",
         "GET https://localhost:8443/api/courses/12/lessons?page=2&lesson=345"},
        {"link tarnik-lms://courses/12?lesson=3&t=95", "link tarnik-lms://courses/12?lesson=3&t=95"},
        // headers and members outside addresses
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.sig", "Authorization: … …"},
        {"sent with bearer tok-AAAA1111", "sent with bearer …"},
        {"X-Tarnik-Sign: 3f2a9c", "X-Tarnik-Sign: …"},
        {R"({"token":"tok-AAAA1111","refresh_token":"ref-BBBB2222","gate_secret":"gate-CCCC3333","user":{"id":1}})",
         R"({"token":"…","refresh_token":"…","gate_secret":"…","user":{"id":1}})"},
        {"refresh failed: token=tok-1&gate_secret=g-2", "refresh failed: token=…&gate_secret=…"},
        {"authority: A0000001 paid", "authority: … paid"},
        {"the player stopped after 45 s", "the player stopped after 45 s"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LogRedaction::mask(QString::fromUtf8(c.message)).toStdString(), c.logged) << c.message;
    }
}

namespace {

QStringList g_passed;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_passed << message;
}

} // namespace

// Whoever logs, and at whatever level: the handler masks before the next one writes.
TEST(LogRedaction, TheHandlerMasksEveryMessageBeforePassingItOn)
{
    g_passed.clear();
    const QtMessageHandler before = qInstallMessageHandler(capture);
    EXPECT_EQ(LogRedaction::install(), capture);
    EXPECT_EQ(LogRedaction::install(), capture) << "installed twice, it must not call itself";
    const QLoggingCategory category("qt.test.redaction");
    qWarning("Unable to detect a web browser to launch '%s'", "https://gw.example/pay/A0123456789abcdef0123456789");
    qCCritical(category) << "token=tok-1";
    qInfo() << QStringLiteral("http://127.0.0.1:5000/media.mp4?t=abcdef0123456789abcdef");
    qInstallMessageHandler(before);

    ASSERT_EQ(g_passed.size(), 3);
    EXPECT_EQ(g_passed[0], QStringLiteral("Unable to detect a web browser to launch 'https://gw.example/pay/…'"));
    EXPECT_EQ(g_passed[1], QStringLiteral("token=…"));
    EXPECT_EQ(g_passed[2], QStringLiteral("\"http://127.0.0.1:5000/media.mp4?t=…\""));
}
