#include "StreamProxyServer.h"

#include "PlayerLogging.h"
#include "ProxyRange.h"
#include "api/BuildTrust.h"
#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "pinning/ApiPins.h"

#include <QAbstractHttpServer>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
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
#include <vector>

namespace lms {

namespace {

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

// How long one upstream answer may stay silent.
struct ReadLimits {
    milliseconds head;
    milliseconds chunk;
    milliseconds stallNotice;
};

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
        m_length = length;
        answer(m_responder, m_socket, Status::PartialContent, m_headers, length);
    }

    void write(const QByteArray &chunk)
    {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_responder.writeBody(chunk);
        }
    }

    [[nodiscard]] bool begun() const { return m_begun; }
    [[nodiscard]] qint64 length() const { return m_length; }

private:
    QHttpServerResponder &m_responder;
    QPointer<QTcpSocket> m_socket;
    HeaderPairs m_headers;
    bool m_begun = false;
    qint64 m_length = 0;
};

namespace {

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? QString::fromLatin1(name) : QString::number(error);
}

// Reads one upstream answer: the head within `headTimeout`, then each body chunk within
// `chunkTimeout` of the previous one. The body is appended to `body`, which may already hold the
// start of the range from an earlier attempt: a usable answer starts at `first` + what `body`
// holds. Bodies of failed statuses, and of successes that start elsewhere, are read and dropped,
// so the connection stays reusable. Errors below the HTTP layer throw; an HTTP status never does.
// When `sink` is given and the answer is usable, the body is handed on chunk by chunk as well (the
// sink announces the length once, from the first usable answer); a body that then falls short of
// that length throws. `trouble` hears when no byte has come for `stallNotice`, and when bytes
// move again.
QCoro::Task<UpstreamAnswer> readAnswer(QNetworkReply *reply, QUrl url, qint64 first, QByteArray &body,
                                       ReadLimits limits, StreamRangeSink *sink, std::function<void(bool)> trouble)
{
    ReplyProgress progress(reply);
    const auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };
    // Waits for the reply to move within `limit`, telling `trouble` about a long silence.
    const auto moved = [&progress, &limits, &trouble](milliseconds limit) -> QCoro::Task<bool> {
        const milliseconds notice = limits.stallNotice;
        if (notice <= milliseconds{0} || notice >= limit) {
            co_return co_await progress.wait(limit);
        }
        if (co_await progress.wait(notice)) {
            co_return true;
        }
        trouble(true);
        co_return co_await progress.wait(limit - notice);
    };
    const qint64 from = first + body.size();
    const QDeadlineTimer headDeadline(limits.head);
    while (!reply->isFinished() && !statusOf().isValid()) {
        const milliseconds left{headDeadline.remainingTime()};
        if (left <= milliseconds{0} || !co_await moved(left)) {
            reply->abort();
            throw StreamProxyError(QStringLiteral("media response timed out"), url, true);
        }
    }
    // Only an answer ends the trouble: a refused or reset connection also finishes the reply, and
    // clearing the mark for it would make the waiting sentence blink at every retry.
    if (statusOf().isValid()) {
        trouble(false);
    }

    UpstreamAnswer answer;
    answer.status = statusOf().toInt();
    const bool success = answer.status == 200 || answer.status == 206;
    answer.misplaced = success && bodyOffset(reply, answer.status) != from;
    const bool keep = success && !answer.misplaced;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announcedLength = keep && announced.isValid() ? announced.toLongLong() : 0;
    if (announcedLength > 0) {
        // One allocation for the usual range; a larger announcement only grows as bytes come.
        body.reserve(body.size() + std::min(announcedLength, kLargestProxySpan));
    }
    // What is already in hand (a cached head, or the part before a dropped link) goes out first.
    if (sink != nullptr && keep && !sink->begun() && announcedLength > 0) {
        sink->begin(body.size() + announcedLength);
        if (!body.isEmpty()) {
            sink->write(body);
        }
    }
    const bool streamed = sink != nullptr && keep && sink->begun();
    for (;;) {
        const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
        if (keep) {
            body += chunk;
        }
        if (streamed && !chunk.isEmpty()) {
            sink->write(chunk);
        }
        if (reply->isFinished() && (!reply->isOpen() || reply->bytesAvailable() == 0)) {
            break;
        }
        if (!co_await moved(limits.chunk)) {
            reply->abort();
            throw StreamProxyError(QStringLiteral("media body timed out"), url, true);
        }
        if (reply->bytesAvailable() > 0) {
            trouble(false);
        }
    }

    if (ApiPins::refusedCertificate(reply)) {
        throw StreamProxyError(QStringLiteral("media certificate refused"), url);
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Codes below 100 are connection-level (refused, reset, TLS, cancelled): a cut body or no
    // answer at all, never a usable status.
    if (!statusOf().isValid() || (error > QNetworkReply::NoError && error < 100)) {
        throw StreamProxyError(QStringLiteral("media connection failed: ") + networkErrorName(error), url,
                               error != QNetworkReply::SslHandshakeFailedError);
    }
    if (streamed && body.size() != sink->length()) {
        throw StreamProxyError(QStringLiteral("media body cut short"), url, true);
    }
    co_return answer;
}

} // namespace

StreamProxyError::StreamProxyError(const QString &message, QUrl url, bool linkFailure)
    : std::runtime_error(message.toStdString()), m_message(message), m_url(std::move(url)), m_linkFailure(linkFailure)
{
}

milliseconds StreamProxyOptions::defaultOutagePause(int failures)
{
    const int doublings = std::clamp(failures - 1, 0, 4);
    return std::min(milliseconds{250} * (1 << doublings), milliseconds{2'000});
}

milliseconds StreamProxyOptions::defaultBackOff(int attemptsMade)
{
    return std::min(milliseconds{100} * std::max(attemptsMade, 0), milliseconds{600});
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
    m_clock.start();
    m_urlToken = QString::fromLatin1(
        crypto::randomBytes(12).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    m_upstream = m_options.upstream ? m_options.upstream
                                    : std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, DeleteLater{});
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
    cancelReadAheadsExcept({});
    wipeCache();
    closeListener();
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_inFlight)) {
        if (reply) {
            reply->abort();
        }
    }
    m_inFlight.clear();
    // A shared manager's connections belong to its owner, who may have opened the next one.
    if (m_upstream && m_upstream != m_options.upstream) {
        m_upstream->clearConnectionCache();
    }
    // Fetches still unwinding hold their own reference until their aborted replies are read.
    m_upstream.reset();
    m_urlToken.reset();
}

void StreamProxyServer::openConnectionEarly(QNetworkAccessManager &upstream, const QUrl &origin,
                                            const std::optional<QSslConfiguration> &ssl)
{
    const int port = origin.port(origin.scheme() == QLatin1String("https") ? 443 : 80);
    if (origin.scheme() == QLatin1String("https")) {
        QSslConfiguration configuration = trustOrBuild(ssl);
        // The ranges go out as HTTP/1.1: a connection that agreed on HTTP/2 would not be theirs.
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        upstream.connectToHostEncrypted(origin.host(), quint16(port), configuration);
    } else if (origin.scheme() == QLatin1String("http")) {
        upstream.connectToHost(origin.host(), quint16(port));
    }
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

// A read-ahead in flight: the engine request that wants its range waits for it, and a seek
// elsewhere cancels it.
struct StreamProxyServer::Fetch {
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    bool done = false;
    // Engine requests waiting for this range.
    std::vector<std::coroutine_handle<>> waiters;

    // Wakes the waiters from the event loop, not from inside the read-ahead's own frame.
    void wake()
    {
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        }
    }

    // co_await: returns once the fetch is done or cancelled.
    struct Wait {
        Fetch &fetch;
        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        bool await_ready() const noexcept { return fetch.done || fetch.cancelled; }
        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        void await_suspend(std::coroutine_handle<> waiter) { fetch.waiters.push_back(waiter); }
        // NOLINTNEXTLINE(readability-identifier-naming): the coroutine protocol
        void await_resume() const noexcept { }
    };
};

namespace {

constexpr int kLogLimit = 4096;

void appendEvent(QList<StreamProxyServer::RangeEvent> &log, StreamProxyServer::RangeEvent event)
{
    if (log.size() >= kLogLimit) {
        log.removeFirst();
    }
    log.append(event);
}

// Marks a fetch as waiting on the link while it is, and never past its end.
class TroubleMark {
public:
    explicit TroubleMark(std::function<void(bool &, bool)> set) : m_set(std::move(set)) { }
    ~TroubleMark() { set(false); }
    TroubleMark(const TroubleMark &) = delete;
    TroubleMark &operator=(const TroubleMark &) = delete;
    void set(bool trouble)
    {
        if (m_set) {
            m_set(m_troubled, trouble);
        }
    }

private:
    std::function<void(bool &, bool)> m_set;
    bool m_troubled = false;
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
        const QString key = QString::number(range.first) + QLatin1Char('-') + QString::number(range.last);
        // A read-ahead of another range is no longer wanted (the engine went elsewhere); one of
        // this range is waited for rather than asked for twice.
        cancelReadAheadsExcept(key);
        co_await joinReadAhead(key);
        if (!self) {
            co_return;
        }
        const bool ready = m_rangeCache.contains(key);
        appendEvent(m_engineLog, {sinceStart(), range.first, range.last, ready});
        const QByteArray bytes = co_await fetchRange(range.first, range.last, &sink);
        if (!self) {
            co_return;
        }
        // The engine reads this range now: the next one is fetched meanwhile.
        readAheadAfter(range.last);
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

QByteArray StreamProxyServer::cachedPrefix(qint64 first, qint64 last) const
{
    const QString start = QString::number(first) + QLatin1Char('-');
    qint64 longest = -1;
    QString found;
    for (const QString &key : m_cacheOrder) {
        if (!key.startsWith(start)) {
            continue;
        }
        const qint64 end = QStringView(key).mid(start.size()).toLongLong();
        if (end < last && end > longest) {
            longest = end;
            found = key;
        }
    }
    if (found.isEmpty()) {
        return {};
    }
    return *m_rangeCache.value(found);
}

QCoro::Task<QByteArray> StreamProxyServer::_fetchRange(qint64 first, qint64 last)
{
    return fetchRange(first, last, nullptr);
}

qint64 StreamProxyServer::sinceStart() const
{
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

void StreamProxyServer::setTroubled(bool &troubled, bool trouble)
{
    if (troubled == trouble) {
        return;
    }
    troubled = trouble;
    const bool before = m_troubledFetches > 0;
    m_troubledFetches = std::max(0, m_troubledFetches + (trouble ? 1 : -1));
    if (before != (m_troubledFetches > 0)) {
        emit linkTroubleChanged(m_troubledFetches > 0);
    }
}

QCoro::Task<QByteArray> StreamProxyServer::fetchRange(qint64 first, qint64 last, StreamRangeSink *sink,
                                                      std::shared_ptr<Fetch> fetch)
{
    const QPointer<StreamProxyServer> self(this);
    const QString key = QString::number(first) + QLatin1Char('-') + QString::number(last);
    if (const auto cached = m_rangeCache.constFind(key); cached != m_rangeCache.cend()) {
        // Shared, not copied: a holder that writes to its bytes gets its own copy then. (A named
        // lvalue here would be moved out of the cache by the task's promise.)
        co_return QByteArray(**cached);
    }
    if (!m_upstream || m_stopped) {
        throw StreamProxyError(stoppedText());
    }

    const QUrl url(m_session.mediaUrl);
    const bool rideOut = m_options.rideOutOutages;
    const ReadLimits limits{m_options.headTimeout, m_options.chunkTimeout,
                            rideOut ? m_options.stallNotice : milliseconds{0}};
    // Only a proxy that rides out outages reports trouble; the mark clears itself on every way out.
    TroubleMark trouble(rideOut ? std::function<void(bool &, bool)>([self](bool &troubled, bool value) {
        if (self) {
            self->setTroubled(troubled, value);
        }
    })
                                : std::function<void(bool &, bool)>());
    // What has arrived of the range so far: a retry after a dropped link asks only for the rest,
    // and bytes already cached at its start are not asked for again.
    QByteArray body = cachedPrefix(first, last);
    std::optional<QString> remembered;
    int linkFailures = 0;
    const auto stopped = [&self, &fetch] { return !self || self->m_stopped || (fetch && fetch->cancelled); };
    for (int attempt = 1; attempt <= kAttemptsPerRange; ++attempt) {
        if (stopped()) {
            throw StreamProxyError(stoppedText());
        }
        // Read again on every attempt: a refresh made elsewhere is picked up here.
        const ReadAccessToken readToken = m_readAccessToken;
        const std::optional<QString> token = co_await readToken();
        if (stopped() || !m_upstream) {
            throw StreamProxyError(stoppedText());
        }
        if (!token || token->isEmpty()) {
            throw StreamProxyError(QStringLiteral("missing access token"));
        }
        const SignedHeaders sign = m_signedHeaders;
        const HeaderList signing = co_await sign(QStringLiteral("GET"), AppGate::requestPath(url), QByteArray());
        if (stopped() || !m_upstream) {
            throw StreamProxyError(stoppedText());
        }

        const qint64 from = first + body.size();
        const QByteArray rangeValue = "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(last);
        QNetworkRequest request(url);
        request.setSslConfiguration(trustOrBuild(m_options.ssl));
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
        if (fetch) {
            fetch->reply = reply.get();
        }
        appendEvent(m_upstreamLog, {sinceStart(), from, last, fetch != nullptr});
        std::exception_ptr failure;
        UpstreamAnswer result;
        try {
            result = co_await readAnswer(reply.get(), url, first, body, limits, sink,
                                         [&trouble](bool value) { trouble.set(value); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            m_inFlight.removeAll(QPointer<QNetworkReply>(reply.get()));
        }
        if (stopped()) {
            throw StreamProxyError(stoppedText());
        }
        if (failure) {
            bool linkFailure = false;
            try {
                std::rethrow_exception(failure);
            } catch (const StreamProxyError &error) {
                linkFailure = error.linkFailure();
            } catch (...) {
            }
            if (!rideOut || !linkFailure) {
                std::rethrow_exception(failure);
            }
            // The link dropped: wait for it without spending the range's attempts.
            trouble.set(true);
            ++linkFailures;
            const QString entry = describeException(failure) + QStringLiteral(" for ") + QString::fromLatin1(rangeValue)
                + QStringLiteral(" waiting=") + QString::number(linkFailures);
            logLine(QStringLiteral("lms_player upstream ") + entry, QStringLiteral("upstream ") + entry);
            co_await QCoro::sleepFor(m_options.outagePause(linkFailures));
            --attempt;
            continue;
        }
        linkFailures = 0;

        if (result.misplaced) {
            remembered = QStringLiteral("media range mismatch");
            const QString entry = *remembered + QStringLiteral(" for ") + QString::fromLatin1(rangeValue)
                + QStringLiteral(" attempt=") + QString::number(attempt);
            logLine(QStringLiteral("lms_player upstream ") + entry, QStringLiteral("upstream ") + entry);
            break;
        }
        if (result.status == 200 || result.status == 206) {
            if (!body.isEmpty()) {
                _putCache(key, body);
                co_return body;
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
        if (status == 410) {
            // The playback session ended or expired on the server; no attempt brings it back.
            emit sessionGone();
            break;
        }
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

void StreamProxyServer::readAheadAfter(qint64 last)
{
    const qint64 length = mediaLength();
    if (!m_options.readAhead || m_stopped || !m_upstream || last + 1 >= length) {
        return;
    }
    // The range the engine asks for next: it reads on from where this one ended.
    const ProxyRange next = resolveProxyRange("bytes=" + QByteArray::number(last + 1) + '-', length);
    if (!next.satisfiable) {
        return;
    }
    const QString key = QString::number(next.first) + QLatin1Char('-') + QString::number(next.last);
    cancelReadAheadsExcept(key);
    if (m_rangeCache.contains(key) || m_readAheads.contains(key)) {
        return;
    }
    auto ahead = std::make_shared<Fetch>();
    m_readAheads.insert(key, ahead);
    [](QPointer<StreamProxyServer> self, QString rangeKey, qint64 from, qint64 to,
       std::shared_ptr<Fetch> fetch) -> QCoro::Task<void> {
        try {
            co_await self->fetchRange(from, to, nullptr, fetch);
        } catch (...) {
            if (!fetch->cancelled) {
                const QString error = describeException(std::current_exception());
                logLine(QStringLiteral("lms_player read-ahead: ") + error, QStringLiteral("read-ahead: ") + error);
            }
        }
        fetch->done = true;
        fetch->wake();
        if (self && self->m_readAheads.value(rangeKey) == fetch) {
            self->m_readAheads.remove(rangeKey);
        }
    }(QPointer<StreamProxyServer>(this), key, next.first, next.last, ahead);
}

void StreamProxyServer::cancelReadAheadsExcept(const QString &key)
{
    for (auto it = m_readAheads.begin(); it != m_readAheads.end();) {
        if (it.key() == key) {
            ++it;
            continue;
        }
        const std::shared_ptr<Fetch> fetch = it.value();
        it = m_readAheads.erase(it);
        fetch->cancelled = true;
        fetch->wake();
        if (fetch->reply) {
            fetch->reply->abort();
        }
    }
}

QCoro::Task<void> StreamProxyServer::joinReadAhead(QString key)
{
    const std::shared_ptr<Fetch> fetch = m_readAheads.value(key);
    if (!fetch) {
        co_return;
    }
    // Woken as soon as the range is in the cache: no poll adds to the wait at each range boundary.
    co_await Fetch::Wait{*fetch};
}

void StreamProxyServer::_putCache(const QString &key, const QByteArray &bytes)
{
    if (m_rangeCache.contains(key)) {
        return;
    }
    m_rangeCache.insert(key, std::make_shared<QByteArray>(bytes));
    m_cacheOrder.append(key);
    while (m_cacheOrder.size() > kCacheCapacity) {
        const QString oldest = m_cacheOrder.takeFirst();
        if (const std::shared_ptr<QByteArray> evicted = m_rangeCache.take(oldest)) {
            m_unwiped.append(evicted);
        }
    }
    wipeReleased();
}

void StreamProxyServer::wipeReleased()
{
    // A buffer still shared with a reader is wiped once that reader lets go: wiping it in place
    // would change bytes the reader holds, and wiping a copy would leave the original.
    m_unwiped.removeIf([](const std::shared_ptr<QByteArray> &buffer) {
        if (!buffer->isDetached()) {
            return false;
        }
        crypto::wipe(*buffer);
        return true;
    });
}

std::shared_ptr<const QByteArray> StreamProxyServer::cachedBuffer(const QString &key) const
{
    return m_rangeCache.value(key);
}

void StreamProxyServer::wipeCache()
{
    for (const std::shared_ptr<QByteArray> &buffer : std::as_const(m_rangeCache)) {
        m_unwiped.append(buffer);
    }
    m_rangeCache.clear();
    m_cacheOrder.clear();
    wipeReleased();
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
