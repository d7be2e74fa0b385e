#pragma once

#include "records/PlaybackSession.h"
#include "signing/AppGate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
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
    explicit StreamProxyError(const QString &message, QUrl url = {}, bool linkFailure = false);
    [[nodiscard]] QString message() const { return m_message; }
    // The media URL for failures of the upstream exchange, else empty.
    [[nodiscard]] QUrl url() const { return m_url; }
    // A time-out or a connection error: the link failed, not the server.
    [[nodiscard]] bool linkFailure() const { return m_linkFailure; }

private:
    QString m_message;
    QUrl m_url;
    bool m_linkFailure = false;
};

// Limits and pauses of the proxy; tests shorten them.
struct StreamProxyOptions {
    // Trust for the media host; none is the build's trust, set up on the first fetch.
    std::optional<QSslConfiguration> ssl;
    std::chrono::milliseconds admissionPoll{25};
    int admissionPolls = 200;
    std::chrono::milliseconds headTimeout{25'000};
    std::chrono::milliseconds chunkTimeout{25'000};
    std::chrono::milliseconds refreshPause{120};
    // The pause before the next attempt after `attemptsMade` attempts of a range.
    std::function<std::chrono::milliseconds(int attemptsMade)> backOff = defaultBackOff;

    // For a lesson page: a time-out or connection error is a dropped link to wait for, not the
    // end of the range. The range is tried again, signed anew, after `outagePause` of the
    // failures so far, until it arrives or the proxy stops; what had arrived is kept.
    bool rideOutOutages = false;
    std::function<std::chrono::milliseconds(int failures)> outagePause = defaultOutagePause;
    // No byte for this long while a range is read makes the link count as in trouble.
    std::chrono::milliseconds stallNotice{3'000};
    // While the engine reads a range, the one after it is fetched into the cache.
    bool readAhead = false;
    // The manager the media is fetched through. One shared with `openConnectionEarly` goes on on
    // the connection opened there; none: the proxy's own, closed with it.
    std::shared_ptr<QNetworkAccessManager> upstream;

    static std::chrono::milliseconds defaultBackOff(int attemptsMade);
    // 250 ms, doubling, at most 2 s: a link that comes back is used again within about 2 s.
    static std::chrono::milliseconds defaultOutagePause(int failures);
};

// A minimal HTTP/1.1 server on 127.0.0.1 that the video engine opens like a file URL. It answers
// byte ranges of one playback session's media, fetched from `media_url` with the bearer token and
// the signing headers, keeping the last 16 ranges in memory. One proxy per playback session.
class StreamProxyServer : public QObject {
    Q_OBJECT

public:
    // One request to the media host (each attempt counts), or one range the engine asked for;
    // times are milliseconds since `start`.
    struct RangeEvent {
        qint64 atMs = 0;
        qint64 first = 0;
        qint64 last = 0;
        // Upstream: a read-ahead fetch. Engine: answered without waiting for the media host.
        bool flag = false;
    };

    using ReadAccessToken = std::function<QCoro::Task<std::optional<QString>>()>;
    using RefreshAccessToken = std::function<QCoro::Task<bool>()>;
    using SignedHeaders = std::function<QCoro::Task<HeaderList>(QString method, QString path, QByteArray body)>;

    StreamProxyServer(PlaybackSession session, ReadAccessToken readAccessToken, RefreshAccessToken refreshAccessToken,
                      SignedHeaders signedHeaders, StreamProxyOptions options = {}, QObject *parent = nullptr);
    ~StreamProxyServer() override;

    // Binds a system-chosen loopback port and answers the URL the engine opens. Throws
    // StreamProxyError when the port cannot be bound.
    QUrl start();
    // Reads the first 256 KiB (which also lands in the cache); throws StreamProxyError.
    QCoro::Task<void> warmUp();
    // Refuses every request from now on, wipes the cache and closes both sides. Idempotent.
    void stop();

    // Opens the TLS connection to `origin` (the media host) on `upstream` without sending a
    // request, so that the first range does not wait for the handshake. The manager must be
    // guarded by ApiPins: a refused host key ends the connection before any request uses it.
    static void openConnectionEarly(QNetworkAccessManager &upstream, const QUrl &origin,
                                    const std::optional<QSslConfiguration> &ssl);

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
    // True while a range waits on a silent or failed link (only with `rideOutOutages`).
    [[nodiscard]] bool linkTrouble() const { return m_troubledFetches > 0; }
    [[nodiscard]] QList<RangeEvent> upstreamLog() const { return m_upstreamLog; }
    [[nodiscard]] QList<RangeEvent> engineLog() const { return m_engineLog; }

signals:
    // A range started or stopped waiting on the link.
    void linkTroubleChanged(bool trouble);
    // The media host no longer knows the playback session (it ended or expired).
    void sessionGone();

private:
    struct Request;
    class Http;
    struct Fetch;

    void dispatch(const Request &request, std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket);
    // Answers one engine request; the responder is shared so that it outlives the handler's waits.
    // NOLINTNEXTLINE(readability-identifier-naming)
    QCoro::Task<void> _handle(Request request, std::shared_ptr<QHttpServerResponder> responder,
                              QPointer<QTcpSocket> socket);
    // `_fetchRange` that also hands a usable upstream body to `sink` while it arrives; `fetch`
    // names a read-ahead, which a seek elsewhere cancels.
    QCoro::Task<QByteArray> fetchRange(qint64 first, qint64 last, StreamRangeSink *sink,
                                       std::shared_ptr<Fetch> fetch = {});
    // Starts fetching the range after `last` unless it is cached or on its way; cancels any other
    // read-ahead.
    void readAheadAfter(qint64 last);
    void cancelReadAheadsExcept(const QString &key);
    // The engine's range `key` is being read ahead: waits until that is done.
    QCoro::Task<void> joinReadAhead(QString key);
    // The longest cached range that starts at `first` and ends before `last`, such as the warm-up's
    // head under the engine's first range; empty when there is none.
    QByteArray cachedPrefix(qint64 first, qint64 last) const;
    void setTroubled(bool &troubled, bool trouble);
    qint64 sinceStart() const;
    void closeListener();
    void wipeCache();
    void wipeReleased();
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
    // Evicted buffers that a reader still shared when they left the cache, wiped once released.
    QList<std::shared_ptr<QByteArray>> m_unwiped;
    QStringList m_cacheOrder;
    QHash<QString, std::shared_ptr<Fetch>> m_readAheads;
    int m_troubledFetches = 0;
    QElapsedTimer m_clock;
    QList<RangeEvent> m_upstreamLog;
    QList<RangeEvent> m_engineLog;
};

} // namespace lms
