#pragma once

#include "ClientAgainstServer.h"
#include "MpvEngine.h"
#include "SpinWait.h"
#include "StreamProxyServer.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>

namespace lms::test {

// Seeded lessons of the demo student's first course, by their media.
constexpr qint64 kLessonTs40s = 1;
constexpr qint64 kLessonLongTs = 3;
constexpr qint64 kLessonTs30s = 4;
constexpr qint64 kLessonMp4_35s = 5;

// A signed-in client of the embedded server, and per lesson a playback session served by the
// real stream proxy.
class PlayerAgainstServer : public ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn();
    }

    void TearDown() override
    {
        if (proxy) {
            proxy->stop();
        }
        proxy.reset();
        ClientAgainstServer::TearDown();
    }

    // Opens a server session for the lesson and a warmed-up proxy for it; answers the proxy URL.
    QUrl proxyFor(qint64 lessonId)
    {
        session = blockingWait(container->repository().startPlayback(lessonId));
        ApiClient &client = container->apiClient();
        StreamProxyServer::ReadAccessToken read = [&client] { return client.readAccessToken(); };
        StreamProxyServer::RefreshAccessToken refresh = [&client] { return client.refreshAccessToken(); };
        StreamProxyServer::SignedHeaders sign = [&client](QString method, QString path, QByteArray body) {
            return client.signedRequestHeaders(std::move(method), std::move(path), std::move(body));
        };
        StreamProxyOptions options;
        options.ssl = clientOptions().ssl.value();
        proxy = std::make_unique<StreamProxyServer>(session, read, refresh, sign, options);
        const QUrl url = proxy->start();
        blockingWait(proxy->warmUp());
        return url;
    }

    PlaybackSession session;
    std::unique_ptr<StreamProxyServer> proxy;
};

} // namespace lms::test
