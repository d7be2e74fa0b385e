#include "StreamProxyServer.h"

#include "ProxyRange.h"
#include "api/ApiClient.h"
#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "pinning/ApiPins.h"

#include <QAbstractHttpServer>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <optional>
#include <utility>

namespace lms {

namespace {

Q_LOGGING_CATEGORY(lcPlayer, "lms_player")

using Status = QHttpServerResponder::StatusCode;
using std::chrono::milliseconds;

constexpr int kAdmittedFetches = 6;
constexpr int kAttemptsPerRange = 10;
constexpr int kCacheCapacity = 16;
constexpr qint64 kWarmUpSpan = 262'144;
constexpr int kIdleConnectionSeconds = 45;

// One line for the debug console and one for the developer log. Callers never pass the URL
// token, the bearer token or the media URL's query.
void logLine(const QString &consoleLine, const QString &logEntry)
{
    qDebug().noquote() << consoleLine;
    qCWarning(lcPlayer).noquote() << logEntry;
}

QString stoppedText()
{
    return QStringLiteral("proxy stopped");
}

QByteArray ownCopy(const QByteArray &bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object != nullptr) {
            object->deleteLater();
        }
    }
};

// Wakes a waiting fetch whenever its reply moves on. The wake-ups are queued to this object, so
// aborting replies in `stop` never runs a fetch inside `stop`, and wake-ups still queued when the
// fetch is done die with it. (QCoro's signal awaiter is not used here: it is not safe for a signal
// that fires more than once before the waiter resumes.)
class ReplyProgress : public QObject {
public:
    explicit ReplyProgress(QNetworkReply *reply)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { resume(false); });
        const auto moved = [this] {
            m_moved = true;
            resume(true);
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, moved, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::readyRead, this, moved, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::finished, this, moved, Qt::QueuedConnection);
    }

    // co_await: true when the reply moved (possibly before the wait began), false after `limit`.
    struct Wait {
        ReplyProgress &progress;
        milliseconds limit;

        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        bool await_ready() const noexcept { return progress.m_moved; }
        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        void await_suspend(std::coroutine_handle<> waiter)
        {
            progress.m_waiter = waiter;
            progress.m_timer.start(std::max(limit, milliseconds{1}));
        }
        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        bool await_resume() const noexcept { return std::exchange(progress.m_moved, false); }
    };

    Wait wait(milliseconds limit) { return Wait{*this, limit}; }

private:
    void resume(bool moved)
    {
        m_moved = m_moved || moved;
        if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
            m_timer.stop();
            // The fetch may finish and destroy this object inside; nothing of it is touched after.
            waiter.resume();
        }
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    bool m_moved = false;
};

struct UpstreamAnswer {
    int status = 0;
    QByteArray body;
    // A 200 or 206 whose body does not start at the asked offset: a page in front of the
    // media host, or a server that ignored the range. Its bytes are never media of this range.
    bool misplaced = false;
};

// Where an upstream 200 or 206 body starts: a 200 is the whole media from byte 0; a 206 says
// so in its Content-Range ("bytes FIRST-LAST/LENGTH"). None when a 206 does not say.
std::optional<qint64> bodyOffset(QNetworkReply *reply, int status)
{
    if (status == 200) {
        return 0;
    }
    const QByteArray range = reply->rawHeader("content-range").trimmed();
    if (!range.startsWith("bytes ")) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 first = range.mid(6, range.indexOf('-') - 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(first) : std::nullopt;
}

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// Writes a whole answer unless the engine has gone: writing to a closed socket is not safe.
void answer(QHttpServerResponder &responder, const QPointer<QTcpSocket> &socket, Status status,
            const HeaderPairs &headers, qint64 contentLength, const QByteArray &body = {})
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    responder.writeStatusLine(status);
    for (const auto &[name, value] : headers) {
        responder.writeHeader(name, value);
    }
    responder.writeHeader("Content-Length", QByteArray::number(contentLength));
    // Ends the head; a HEAD answer announces the length but sends no body.
    responder.writeBody(body);
}

} // namespace

// The engine's 206 answer, written while the upstream body arrives instead of after the whole
// range was read. Writes stop quietly once the engine has gone; the range is still read to the
// end for the cache.
class StreamRangeSink {
public:
    StreamRangeSink(QHttpServerResponder &responder, QPointer<QTcpSocket> socket, HeaderPairs headers)
        : m_responder(responder), m_socket(std::move(socket)), m_headers(std::move(headers))
    {
    }

    // A usable upstream answer announced `length` bytes; called once, before any of them.
    void begin(qint64 length)
    {
        m_begun = true;
        answer(m_responder, m_socket, Status::PartialContent, m_headers, length);
    }

    void write(const QByteArray &chunk)
    {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_responder.writeBody(chunk);
        }
    }

    [[nodiscard]] bool begun() const { return m_begun; }

private:
    QHttpServerResponder &m_responder;
    QPointer<QTcpSocket> m_socket;
    HeaderPairs m_headers;
    bool m_begun = false;
};

namespace {

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? QString::fromLatin1(name) : QString::number(error);
}

// Reads one upstream answer: the head within `headTimeout`, then each body chunk within
// `chunkTimeout` of the previous one. Bodies of failed statuses, and of successes that do not
// start at `first`, are read and dropped, so the connection stays reusable. Errors below the HTTP layer throw; an HTTP
// status never does. When `sink` is given and the answer is usable with an announced, non-empty length, its body is
// handed on chunk by chunk as well; a body that then falls short of that length throws.
QCoro::Task<UpstreamAnswer> readAnswer(QNetworkReply *reply, QUrl url, qint64 first, milliseconds headTimeout,
                                       milliseconds chunkTimeout, StreamRangeSink *sink)
{
    ReplyProgress progress(reply);
    const auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };
    const QDeadlineTimer headDeadline(headTimeout);
    while (!reply->isFinished() && !statusOf().isValid()) {
        const milliseconds left{headDeadline.remainingTime()};
        if (left <= milliseconds{0} || !co_await progress.wait(left)) {
            reply->abort();
            throw StreamProxyError(QStringLiteral("media response timed out"), url);
        }
    }

    UpstreamAnswer answer;
    answer.status = statusOf().toInt();
    const bool success = answer.status == 200 || answer.status == 206;
    answer.misplaced = success && bodyOffset(reply, answer.status) != first;
    const bool keep = success && !answer.misplaced;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announcedLength = keep && announced.isValid() ? announced.toLongLong() : 0;
    const qint64 streamedLength = sink != nullptr ? announcedLength : 0;
    if (announcedLength > 0) {
        // One allocation for the usual range; a larger announcement only grows as bytes come.
        answer.body.reserve(std::min(announcedLength, kLargestProxySpan));
    }
    if (streamedLength > 0) {
        sink->begin(streamedLength);
    }
    for (;;) {
        const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
        if (keep) {
            answer.body += chunk;
        }
        if (streamedLength > 0 && !chunk.isEmpty()) {
            sink->write(chunk);
        }
        if (reply->isFinished() && (!reply->isOpen() || reply->bytesAvailable() == 0)) {
            break;
        }
        if (!co_await progress.wait(chunkTimeout)) {
            reply->abort();
            throw StreamProxyError(QStringLiteral("media body timed out"), url);
        }
    }

    if (ApiPins::refusedCertificate(reply)) {
        throw StreamProxyError(QStringLiteral("media certificate refused"), url);
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Codes below 100 are connection-level (refused, reset, TLS, cancelled): a cut body or no
    // answer at all, never a usable status.
    if (!statusOf().isValid() || (error > QNetworkReply::NoError && error < 100)) {
        throw StreamProxyError(QStringLiteral("media connection failed: ") + networkErrorName(error), url);
    }
    if (streamedLength > 0 && answer.body.size() != streamedLength) {
        throw StreamProxyError(QStringLiteral("media body cut short"), url);
    }
    co_return answer;
}

} // namespace

StreamProxyError::StreamProxyError(const QString &message, QUrl url)
    : std::runtime_error(message.toStdString()), m_message(message), m_url(std::move(url))
{
}

milliseconds StreamProxyOptions::defaultBackOff(int attemptsMade)
{
    return std::min(milliseconds{100} * std::max(attemptsMade, 0), milliseconds{600});
}

StreamProxyOptions StreamProxyOptions::fromBuildSettings()
{
    StreamProxyOptions options;
    options.ssl = ApiClientOptions::fromBuildSettings().ssl;
    return options;
}

// What `_handle` needs of a request; the server's request object does not outlive the read.
struct StreamProxyServer::Request {
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Unknown;
    std::optional<QString> token;
    std::optional<QByteArray> range;
    // The client asked for "Connection: close" (the video engine does: it reads the stream on,
    // past the end of a capped answer, until the connection ends, then asks for the rest).
    bool closeAfter = false;
};

// Every request, whatever its path, goes to the proxy's handler.
class StreamProxyServer::Http : public QAbstractHttpServer {
public:
    explicit Http(StreamProxyServer &owner) : m_owner(owner) { }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Answers go out in pieces as the upstream delivers them; without this the tail of each
        // one waits for the engine's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Request read;
        read.method = request.method();
        const QUrlQuery query(request.url());
        if (query.hasQueryItem(QStringLiteral("t"))) {
            read.token = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
        }
        for (const auto &[name, value] : request.headers()) {
            if (name.compare("range", Qt::CaseInsensitive) == 0 && !read.range) {
                read.range = value;
            } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
                read.closeAfter = read.closeAfter || value.toLower().contains("close");
            }
        }
        m_owner.dispatch(read, std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    StreamProxyServer &m_owner;
};

StreamProxyServer::StreamProxyServer(PlaybackSession session, ReadAccessToken readAccessToken,
                                     RefreshAccessToken refreshAccessToken, SignedHeaders signedHeaders,
                                     StreamProxyOptions options, QObject *parent)
    : QObject(parent), m_session(std::move(session)), m_readAccessToken(std::move(readAccessToken)),
      m_refreshAccessToken(std::move(refreshAccessToken)), m_signedHeaders(std::move(signedHeaders)),
      m_options(std::move(options))
{
}

StreamProxyServer::~StreamProxyServer()
{
    stop();
}

QUrl StreamProxyServer::start()
{
    closeListener();
    m_stopped = false;
    m_refreshedOnce = false;
    m_urlToken = QString::fromLatin1(
        crypto::randomBytes(12).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    m_upstream = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, DeleteLater{});
    m_upstream->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_upstream->setAutoDeleteReplies(false);

    m_http = std::make_unique<Http>(*this);
    auto *listener = new QTcpServer(m_http.get());
    connect(listener, &QTcpServer::acceptError, this,
            [this, listener](QAbstractSocket::SocketError) { logListenError(listener->errorString()); });
    if (!listener->listen(QHostAddress::LocalHost, 0)) {
        const QString error = listener->errorString();
        logListenError(error);
        m_http.reset();
        throw StreamProxyError(QStringLiteral("proxy listen failed: ") + error);
    }
    m_http->bind(listener);
    m_listener = listener;

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(listener->serverPort());
    url.setPath(m_session.isMpegTs ? QStringLiteral("/media.ts") : QStringLiteral("/media.mp4"));
    url.setQuery(QStringLiteral("t=") + *m_urlToken);
    return url;
}

void StreamProxyServer::stop()
{
    m_stopped = true;
    wipeCache();
    closeListener();
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_inFlight)) {
        if (reply) {
            reply->abort();
        }
    }
    m_inFlight.clear();
    if (m_upstream) {
        m_upstream->clearConnectionCache();
    }
    // Fetches still unwinding hold their own reference until their aborted replies are read.
    m_upstream.reset();
    m_urlToken.reset();
}

void StreamProxyServer::closeListener()
{
    if (m_listener) {
        m_listener->close();
        for (QTcpSocket *socket : m_listener->findChildren<QTcpSocket *>()) {
            socket->abort();
        }
    }
    m_listener = nullptr;
    m_http.reset();
}

void StreamProxyServer::logListenError(const QString &error)
{
    logLine(QStringLiteral("lms_player proxy listen error: ") + error, QStringLiteral("stream proxy listen: ") + error);
}

void StreamProxyServer::dispatch(const Request &request, std::shared_ptr<QHttpServerResponder> responder,
                                 QTcpSocket *socket)
{
    // Fire and forget: `_handle` catches everything itself. The server keeps connections open, so
    // one the client asked to close is closed here once its answer is out.
    [](QCoro::Task<void> task, QPointer<QTcpSocket> client, bool closeAfter) -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            const QString error = describeException(std::current_exception());
            logLine(QStringLiteral("lms_player stream proxy: ") + error, QStringLiteral("stream proxy: ") + error);
        }
        if (closeAfter && client) {
            client->disconnectFromHost();
        }
    }(_handle(request, std::move(responder), QPointer<QTcpSocket>(socket)), QPointer<QTcpSocket>(socket),
                                                                             request.closeAfter);
}

namespace {

// Admitted GET requests: released on every way out of the handler.
class AdmissionSlot {
public:
    AdmissionSlot(QObject *owner, int &count) : m_owner(owner), m_count(count) { ++m_count; }
    ~AdmissionSlot()
    {
        if (m_owner && m_count > 0) {
            --m_count;
        }
    }
    AdmissionSlot(const AdmissionSlot &) = delete;
    AdmissionSlot &operator=(const AdmissionSlot &) = delete;

private:
    QPointer<QObject> m_owner;
    int &m_count;
};

} // namespace

QCoro::Task<void> StreamProxyServer::_handle(Request request, std::shared_ptr<QHttpServerResponder> responder,
                                             QPointer<QTcpSocket> socket)
{
    const QPointer<StreamProxyServer> self(this);
    if (m_stopped) {
        answer(*responder, socket, Status::ServiceUnavailable, {}, 0);
        co_return;
    }
    if (!m_urlToken || request.token != m_urlToken) {
        answer(*responder, socket, Status::Forbidden, {}, 0);
        co_return;
    }
    const qint64 length = mediaLength();
    if (length < 1) {
        answer(*responder, socket, Status::BadGateway, {}, 0);
        co_return;
    }
    const HeaderPairs common{
        {"Accept-Ranges", "bytes"},
        {"Cache-Control", "no-store, no-cache, private"},
        {"Pragma", "no-cache"},
        {"Content-Type", m_session.isMpegTs ? QByteArray("video/mp2t") : QByteArray("video/mp4")},
    };
    using Method = QHttpServerRequest::Method;
    if (request.method == Method::Head) {
        answer(*responder, socket, Status::Ok, common, length);
        co_return;
    }
    // Only a HEAD answer may announce a length it does not send: an OPTIONS answer claiming the
    // stream's length with no body would leave the client waiting for bytes that never come.
    if (request.method == Method::Options) {
        answer(*responder, socket, Status::Ok, common, 0);
        co_return;
    }
    if (request.method != Method::Get) {
        answer(*responder, socket, Status::MethodNotAllowed, common, 0);
        co_return;
    }

    // Not a queue: whichever waiting request sees a free slot first goes on.
    for (int polls = 0; m_activeFetches >= kAdmittedFetches && polls < m_options.admissionPolls && !m_stopped;
         ++polls) {
        co_await QCoro::sleepFor(m_options.admissionPoll);
        if (!self) {
            co_return;
        }
    }
    if (m_stopped) {
        answer(*responder, socket, Status::ServiceUnavailable, common, 0);
        co_return;
    }
    const AdmissionSlot slot(this, m_activeFetches);

    const ProxyRange range = resolveProxyRange(request.range, length);
    if (!range.satisfiable) {
        HeaderPairs headers = common;
        headers.append({"Content-Range", "bytes */" + QByteArray::number(length)});
        answer(*responder, socket, Status::RequestRangeNotSatisfiable, headers, 0);
        co_return;
    }

    HeaderPairs partial = common;
    partial.append({"Content-Range",
                    "bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/'
                        + QByteArray::number(length)});
    StreamRangeSink sink(*responder, socket, partial);
    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await fetchRange(range.first, range.last, &sink);
        if (sink.begun()) {
            co_return;
        }
        if (!self || m_stopped) {
            answer(*responder, socket, Status::ServiceUnavailable, common, 0);
            co_return;
        }
        answer(*responder, socket, Status::PartialContent, partial, bytes.size(), bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = describeException(failure);
        logLine(QStringLiteral("lms_player stream proxy: ") + error, QStringLiteral("stream proxy: ") + error);
        if (!sink.begun()) {
            answer(*responder, socket, Status::BadGateway, common, 0);
        } else if (socket) {
            // The length is out and part of the body with it: only ending the connection tells the
            // engine the answer fell short, and it asks again for the rest.
            socket->disconnectFromHost();
        }
    }
}

QCoro::Task<QByteArray> StreamProxyServer::_fetchRange(qint64 first, qint64 last)
{
    return fetchRange(first, last, nullptr);
}

QCoro::Task<QByteArray> StreamProxyServer::fetchRange(qint64 first, qint64 last, StreamRangeSink *sink)
{
    const QPointer<StreamProxyServer> self(this);
    const QString key = QString::number(first) + QLatin1Char('-') + QString::number(last);
    if (const auto cached = m_rangeCache.constFind(key); cached != m_rangeCache.cend()) {
        co_return ownCopy(**cached);
    }
    if (!m_upstream || m_stopped) {
        throw StreamProxyError(stoppedText());
    }

    const QUrl url(m_session.mediaUrl);
    const QByteArray rangeValue = "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last);
    std::optional<QString> remembered;
    for (int attempt = 1; attempt <= kAttemptsPerRange; ++attempt) {
        if (!self || m_stopped) {
            throw StreamProxyError(stoppedText());
        }
        // Read again on every attempt: a refresh made elsewhere is picked up here.
        const ReadAccessToken readToken = m_readAccessToken;
        const std::optional<QString> token = co_await readToken();
        if (!self || m_stopped || !m_upstream) {
            throw StreamProxyError(stoppedText());
        }
        if (!token || token->isEmpty()) {
            throw StreamProxyError(QStringLiteral("missing access token"));
        }
        const SignedHeaders sign = m_signedHeaders;
        const HeaderList signing = co_await sign(QStringLiteral("GET"), AppGate::requestPath(url), QByteArray());
        if (!self || m_stopped || !m_upstream) {
            throw StreamProxyError(stoppedText());
        }

        QNetworkRequest request(url);
        request.setSslConfiguration(m_options.ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // HTTP/1.1 keep-alive connections, as the media host is read in many small ranges.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleConnectionSeconds);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto &[name, value] : signing) {
            request.setRawHeader(name, value);
        }
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
        request.setRawHeader("range", rangeValue);
        request.setRawHeader("connection", "keep-alive");
        // The bytes pass through unchanged: no transparent decompression of the media.
        request.setRawHeader("accept-encoding", "identity");

        const std::shared_ptr<QNetworkAccessManager> upstream = m_upstream;
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(upstream->get(request));
        ApiPins::guard(reply.get());
        m_inFlight.append(QPointer<QNetworkReply>(reply.get()));
        std::exception_ptr failure;
        UpstreamAnswer result;
        try {
            result = co_await readAnswer(reply.get(), url, first, m_options.headTimeout, m_options.chunkTimeout, sink);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            m_inFlight.removeAll(QPointer<QNetworkReply>(reply.get()));
        }
        if (!self || m_stopped) {
            throw StreamProxyError(stoppedText());
        }
        if (failure) {
            std::rethrow_exception(failure);
        }

        if (result.misplaced) {
            remembered = QStringLiteral("media range mismatch");
            const QString entry = *remembered + QStringLiteral(" for ") + QString::fromLatin1(rangeValue)
                + QStringLiteral(" attempt=") + QString::number(attempt);
            logLine(QStringLiteral("lms_player upstream ") + entry, QStringLiteral("upstream ") + entry);
            break;
        }
        if (result.status == 200 || result.status == 206) {
            if (!result.body.isEmpty()) {
                _putCache(key, result.body);
                co_return result.body;
            }
            remembered = QStringLiteral("empty media body");
            continue;
        }

        remembered = QStringLiteral("media ") + QString::number(result.status);
        const QString entry = *remembered + QStringLiteral(" for ") + QString::fromLatin1(rangeValue)
            + QStringLiteral(" attempt=") + QString::number(attempt);
        logLine(QStringLiteral("lms_player upstream ") + entry, QStringLiteral("upstream ") + entry);

        if (result.status == 401 && !m_refreshedOnce) {
            m_refreshedOnce = true;
            const RefreshAccessToken refresh = m_refreshAccessToken;
            bool refreshed = false;
            try {
                refreshed = co_await refresh();
            } catch (...) {
                refreshed = false;
            }
            if (!self) {
                throw StreamProxyError(stoppedText());
            }
            if (refreshed) {
                co_await QCoro::sleepFor(m_options.refreshPause);
                continue;
            }
        }
        const int status = result.status;
        if (status == 401 || status == 403 || status == 429 || status == 503) {
            if (attempt < kAttemptsPerRange) {
                co_await QCoro::sleepFor(m_options.backOff(attempt));
            }
            continue;
        }
        break;
    }
    throw StreamProxyError(remembered.value_or(QStringLiteral("media failed")), url);
}

void StreamProxyServer::_putCache(const QString &key, const QByteArray &bytes)
{
    if (m_rangeCache.contains(key)) {
        return;
    }
    m_rangeCache.insert(key, std::make_shared<QByteArray>(ownCopy(bytes)));
    m_cacheOrder.append(key);
    while (m_cacheOrder.size() > kCacheCapacity) {
        const QString oldest = m_cacheOrder.takeFirst();
        if (const std::shared_ptr<QByteArray> evicted = m_rangeCache.take(oldest)) {
            // Never shared (the cache stores and hands out deep copies): this wipes the media's bytes.
            crypto::wipe(*evicted);
        }
    }
}

std::shared_ptr<const QByteArray> StreamProxyServer::cachedBuffer(const QString &key) const
{
    return m_rangeCache.value(key);
}

void StreamProxyServer::wipeCache()
{
    for (const std::shared_ptr<QByteArray> &buffer : std::as_const(m_rangeCache)) {
        crypto::wipe(*buffer);
    }
    m_rangeCache.clear();
    m_cacheOrder.clear();
}

QCoro::Task<void> StreamProxyServer::warmUp()
{
    const qint64 length = mediaLength();
    if (length < 1) {
        throw StreamProxyError(QStringLiteral("طول جریان ویدیو معتبر نیست."));
    }
    const bool mpegTs = m_session.isMpegTs;
    const QByteArray head = co_await _fetchRange(0, std::min(length - 1, kWarmUpSpan - 1));
    if (head.isEmpty()) {
        throw StreamProxyError(QStringLiteral("جریان ویدیو خالی است."));
    }
    if (mpegTs && static_cast<unsigned char>(head.front()) != 0x47) {
        throw StreamProxyError(QStringLiteral("جریان MPEG-TS معتبر نیست."));
    }
}

} // namespace lms
