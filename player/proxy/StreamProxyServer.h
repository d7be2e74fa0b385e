#pragma once

#include "records/PlaybackSession.h"
#include "signing/AppGate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QHttpServerResponder;
class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;

namespace lms {

class StreamRangeSink;

// A failure of the stream proxy: a refused or failed range ("media 404", "proxy stopped",
// "missing access token"...) or one of the warm-up sentences shown to the student.
class StreamProxyError : public std::runtime_error {
public:
    explicit StreamProxyError(const QString &message, QUrl url = {});
    [[nodiscard]] QString message() const { return m_message; }
    // The media URL for failures of the upstream exchange, else empty.
    [[nodiscard]] QUrl url() const { return m_url; }

private:
    QString m_message;
    QUrl m_url;
};

// Limits and pauses of the proxy; tests shorten them.
struct StreamProxyOptions {
    // Trust for the media host: the system store plus the build's extra CA.
    QSslConfiguration ssl;
    std::chrono::milliseconds admissionPoll{25};
    int admissionPolls = 200;
    std::chrono::milliseconds headTimeout{25'000};
    std::chrono::milliseconds chunkTimeout{25'000};
    std::chrono::milliseconds refreshPause{120};
    // The pause before the next attempt after `attemptsMade` attempts of a range.
    std::function<std::chrono::milliseconds(int attemptsMade)> backOff = defaultBackOff;

    static std::chrono::milliseconds defaultBackOff(int attemptsMade);
    static StreamProxyOptions fromBuildSettings();
};

// A minimal HTTP/1.1 server on 127.0.0.1 that the video engine opens like a file URL. It answers
// byte ranges of one playback session's media, fetched from `media_url` with the bearer token and
// the signing headers, keeping the last 16 ranges in memory. One proxy per playback session.
class StreamProxyServer : public QObject {
    Q_OBJECT

public:
    using ReadAccessToken = std::function<QCoro::Task<std::optional<QString>>()>;
    using RefreshAccessToken = std::function<QCoro::Task<bool>()>;
    using SignedHeaders = std::function<QCoro::Task<HeaderList>(QString method, QString path, QByteArray body)>;

    StreamProxyServer(PlaybackSession session, ReadAccessToken readAccessToken, RefreshAccessToken refreshAccessToken,
                      SignedHeaders signedHeaders, StreamProxyOptions options = StreamProxyOptions::fromBuildSettings(),
                      QObject *parent = nullptr);
    ~StreamProxyServer() override;

    // Binds a system-chosen loopback port and answers the URL the engine opens. Throws
    // StreamProxyError when the port cannot be bound.
    QUrl start();
    // Reads the first 256 KiB (which also lands in the cache); throws StreamProxyError.
    QCoro::Task<void> warmUp();
    // Refuses every request from now on, wipes the cache and closes both sides. Idempotent.
    void stop();

    // The bytes `first`..`last` from the cache or the media endpoint, with retries.
    // NOLINTNEXTLINE(readability-identifier-naming): the names the player code knows them by
    QCoro::Task<QByteArray> _fetchRange(qint64 first, qint64 last);
    // NOLINTNEXTLINE(readability-identifier-naming)
    void _putCache(const QString &key, const QByteArray &bytes);

    [[nodiscard]] qint64 mediaLength() const { return m_session.plaintextLength + m_session.watermarkExtra; }
    [[nodiscard]] bool isStopped() const { return m_stopped; }
    [[nodiscard]] int activeFetches() const { return m_activeFetches; }
    [[nodiscard]] QStringList cacheOrder() const { return m_cacheOrder; }
    // The cache's own buffer for `key`, for diagnostics: it is zero-filled when the range leaves
    // the cache, so holding it does not keep the media readable.
    [[nodiscard]] std::shared_ptr<const QByteArray> cachedBuffer(const QString &key) const;

private:
    struct Request;
    class Http;

    void dispatch(const Request &request, std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket);
    // Answers one engine request; the responder is shared so that it outlives the handler's waits.
    // NOLINTNEXTLINE(readability-identifier-naming)
    QCoro::Task<void> _handle(Request request, std::shared_ptr<QHttpServerResponder> responder,
                              QPointer<QTcpSocket> socket);
    // `_fetchRange` that also hands a usable upstream body to `sink` while it arrives.
    QCoro::Task<QByteArray> fetchRange(qint64 first, qint64 last, StreamRangeSink *sink);
    void closeListener();
    void wipeCache();
    void logListenError(const QString &error);

    PlaybackSession m_session;
    ReadAccessToken m_readAccessToken;
    RefreshAccessToken m_refreshAccessToken;
    SignedHeaders m_signedHeaders;
    StreamProxyOptions m_options;

    std::optional<QString> m_urlToken;
    std::unique_ptr<Http> m_http;
    QPointer<QTcpServer> m_listener;
    std::shared_ptr<QNetworkAccessManager> m_upstream;
    QList<QPointer<QNetworkReply>> m_inFlight;
    int m_activeFetches = 0;
    bool m_stopped = false;
    bool m_refreshedOnce = false;
    QHash<QString, std::shared_ptr<QByteArray>> m_rangeCache;
    QStringList m_cacheOrder;
};

} // namespace lms
