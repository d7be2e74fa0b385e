// A student's run end to end against the embedded server, with every category of ours at debug
// level and the program's log handler in place: signing in, renewing the token, paying at the
// gateway with no browser on the computer (Qt then logs the address itself) and streaming a
// lesson through the proxy. The captured log holds none of the run's secrets.
#include "ClientAgainstServer.h"
#include "StreamProxyServer.h"
#include "api/ApiClient.h"
#include "async/BlockingWait.h"
#include "diagnostics/LogRedaction.h"
#include "repository/LmsRepository.h"
#include "services/WebAddressOpener.h"
#include "session/SessionNotifier.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>

using namespace lms;

namespace {

QStringList g_log;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    g_log << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

class LogSecretsEndToEnd : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("lms.*=true"));
        g_log.clear();
        m_before = qInstallMessageHandler(capture);
        LogRedaction::install();
        ClientAgainstServer::SetUp();
    }
    void TearDown() override
    {
        ClientAgainstServer::TearDown();
        qInstallMessageHandler(m_before);
        QLoggingCategory::setFilterRules(QString());
    }

    QString stored(QCoro::Task<std::optional<QString>> task)
    {
        const auto value = blockingWait(std::move(task));
        EXPECT_TRUE(value && !value->isEmpty());
        return value.value_or(QString());
    }

private:
    QtMessageHandler m_before = nullptr;
};

} // namespace

TEST_F(LogSecretsEndToEnd, ARunLeavesNoSecretInTheLog)
{
    QStringList secrets;
    signIn();
    TokenStore &tokens = container->tokenStore();
    secrets << stored(tokens.readToken()) << stored(tokens.readRefreshToken()) << stored(tokens.readGateSecret());
    ASSERT_TRUE(blockingWait(container->apiClient().refreshAccessToken()));
    secrets << stored(tokens.readToken()) << stored(tokens.readRefreshToken()) << stored(tokens.readGateSecret());
    LmsRepository &repo = container->repository();

    // The gateway, with no browser to be found: Qt writes a warning naming the address.
    QTemporaryDir noPrograms;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", noPrograms.path().toLocal8Bit());
    qunsetenv("BROWSER");
    const PurchaseStart purchase = blockingWait(repo.startPayment(4, 1, QString()));
    ASSERT_FALSE(purchase.paymentUrl.isEmpty());
    const QString authority = QUrl(purchase.paymentUrl).path().section(QLatin1Char('/'), -1);
    ASSERT_GE(authority.size(), 16) << purchase.paymentUrl.toStdString();
    secrets << authority;
    DesktopWebAddressOpener desktop;
    openServerWebAddress(desktop, purchase.paymentUrl);
    QTest::qWait(200);
    qputenv("PATH", path);
    if (!browser.isEmpty()) {
        qputenv("BROWSER", browser);
    }

    // A lesson streamed through the proxy, as the video engine reads it.
    const auto mine = blockingWait(repo.myCoursesCached());
    ASSERT_FALSE(mine.items.isEmpty());
    std::optional<Lesson> playable;
    for (const Course &course : mine.items) {
        for (const Lesson &lesson : blockingWait(repo.courseDetailCached(course.id)).item.flatLessons()) {
            if (!playable && lesson.isPlayable()) {
                playable = lesson;
            }
        }
    }
    ASSERT_TRUE(playable.has_value());
    const PlaybackSession session = blockingWait(repo.startPlayback(playable->id));
    secrets << session.sessionToken;
    ApiClient &client = container->apiClient();
    StreamProxyServer proxy(
        session, [&client] { return client.readAccessToken(); }, [&client] { return client.refreshAccessToken(); },
        [&client](QString method, QString target, QByteArray body) {
            return client.signedRequestHeaders(std::move(method), std::move(target), std::move(body));
        });
    const QUrl proxyUrl = proxy.start();
    const QString proxyToken = QUrlQuery(proxyUrl).queryItemValue(QStringLiteral("t"));
    ASSERT_FALSE(proxyToken.isEmpty()) << proxyUrl.toString().toStdString();
    secrets << proxyToken;
    qInfo() << "the engine opens" << proxyUrl;
    QNetworkAccessManager engine;
    for (const QUrl &url : {proxyUrl, QUrl(proxyUrl.toString().replace(proxyToken, QStringLiteral("wrong")))}) {
        QNetworkRequest request(url);
        request.setRawHeader("Range", "bytes=0-65535");
        QNetworkReply *reply = engine.get(request);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 30000));
        reply->deleteLater();
    }
    proxy.stop();
    blockingWait(repo.endPlayback(session.sessionToken));
    blockingWait(container->session().logout());

    const QString all = g_log.join(QLatin1Char('\n'));
    // Qt names the address it could not open: "Unable to detect a web browser to launch '…'" on
    // a desktop, "This plugin does not support QPlatformServices::openUrl() for '…'" offscreen.
    const QString gatewayPath = QUrl(purchase.paymentUrl).path();
    const QString masked = gatewayPath.left(gatewayPath.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("…'");
    EXPECT_TRUE(std::any_of(g_log.cbegin(), g_log.cend(), [&](const QString &line) { return line.contains(masked); }))
        << "Qt should have named the gateway's address, masked:\n"
        << all.toStdString();
    for (const QString &secret : secrets) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << " in:\n" << all.toStdString();
    }
}
