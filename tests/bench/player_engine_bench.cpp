// The player's media path measured against the embedded server: sequential reads of a 200 MB
// media through the stream proxy and straight from the server, libmpv's time to the first
// decoded picture through the proxy and straight from the media URL, and the process's peak
// memory while the longest lesson plays.
#include "DevServerHarness.h"
#include "LessonProperties.h"
#include "MpvEngine.h"
#include "PrivateHome.h"
#include "ServerTrust.h"
#include "SpinWait.h"
#include "StreamProxyServer.h"
#include "async/BlockingWait.h"
#include "pinning/ApiPins.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "signing/AppGate.h"
#include "storage/TokenStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kBigMediaBytes = 200LL * 1000 * 1000;
constexpr qint64 kSpan = 2'621'440;
// Seeded lessons of the demo student's first course: the long one (made 200 MB below), a 30 s
// MPEG-TS one and a 35 s MP4 one.
constexpr qint64 kLessonBig = 3;
constexpr qint64 kLessonTs = 4;
constexpr qint64 kLessonMp4 = 5;

// The embedded server with the 200 MB media in place and the client's services signed in to it.
struct Platform {
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<AppContainer> container;
    QString error;
    bool ready = false;

    [[nodiscard]] QSslConfiguration ssl() const { return sslTrusting(*server); }

    bool start()
    {
        server = std::make_unique<DevServerProcess>();
        if (!server->started()) {
            error = server->startError();
            return false;
        }
        if (!growLongestLesson()) {
            return false;
        }
        if (const auto untrusted = trustServer(*server)) {
            error = *untrusted;
            return false;
        }
        AppContainer::Options options;
        options.apiOptions = [this] {
            ApiClientOptions api;
            api.baseUrl = QUrl(server->origin());
            api.ssl = ssl();
            return api;
        };
        container = std::make_unique<AppContainer>(options);
        SessionNotifier &session = container->session();
        const QString phone = QStringLiteral("09120000000");
        blockingWait(session.sendOtp(phone));
        blockingWait(session.verifyOtp(QStringLiteral("12345"), QString(), QString(), phone));
        if (!session.state().signedIn()) {
            error = QStringLiteral("sign-in failed");
            return false;
        }
        return true;
    }

    // The longest lesson's media repeated to 200 MB (a valid MPEG-TS stream), before the server
    // first opens it.
    bool growLongestLesson()
    {
        const QString path = server->dataDir() + QStringLiteral("/media/lesson-long.ts");
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("no lesson-long.ts in the server's media folder");
            return false;
        }
        const QByteArray once = source.readAll();
        source.close();
        QFile grown(path + QStringLiteral(".grown"));
        if (once.isEmpty() || !grown.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write the 200 MB media");
            return false;
        }
        qint64 written = 0;
        while (written < kBigMediaBytes) {
            written += grown.write(once);
        }
        grown.close();
        QFile::remove(path);
        return QFile::rename(grown.fileName(), path);
    }

    PlaybackSession session(qint64 lessonId) { return blockingWait(container->repository().startPlayback(lessonId)); }

    std::unique_ptr<StreamProxyServer> proxy(const PlaybackSession &playback, bool readAhead = true)
    {
        ApiClient &client = container->apiClient();
        StreamProxyServer::ReadAccessToken read = [&client] { return client.readAccessToken(); };
        StreamProxyServer::RefreshAccessToken refresh = [&client] { return client.refreshAccessToken(); };
        StreamProxyServer::SignedHeaders sign = [&client](QString method, QString path, QByteArray body) {
            return client.signedRequestHeaders(std::move(method), std::move(path), std::move(body));
        };
        // As a lesson page runs it unless told: the range after the one being read is fetched
        // meanwhile.
        StreamProxyOptions options;
        options.ssl = ssl();
        options.rideOutOutages = true;
        options.readAhead = readAhead;
        return std::make_unique<StreamProxyServer>(playback, read, refresh, sign, options);
    }

    // The headers the proxy sends upstream for one request: signing headers and the bearer token.
    HeaderList upstreamHeaders(const QUrl &mediaUrl)
    {
        ApiClient &client = container->apiClient();
        HeaderList headers
            = blockingWait(client.signedRequestHeaders(QStringLiteral("GET"), AppGate::requestPath(mediaUrl), {}));
        headers.append(
            {"Authorization", "Bearer " + blockingWait(client.readAccessToken()).value_or(QString()).toUtf8()});
        return headers;
    }
};

Platform *g_platform = nullptr;

Platform *platform(benchmark::State &state)
{
    if (g_platform == nullptr || !g_platform->ready) {
        state.SkipWithError(g_platform != nullptr ? g_platform->error.toStdString().c_str() : "no platform");
        return nullptr;
    }
    return g_platform;
}

// One GET of `range`, answered by the event loop; the body's size or -1.
qint64 fetch(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &range)
{
    request.setRawHeader("Range", range);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 size = reply->readAll().size();
    reply->deleteLater();
    return status == 206 ? size : -1;
}

QByteArray rangeAt(qint64 offset, qint64 length)
{
    return "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(std::min(offset + kSpan, length) - 1);
}

MpvEngineOptions headless()
{
    MpvEngineOptions options;
    options.videoOutput = QStringLiteral("null");
    options.audioOutput = QStringLiteral("null");
    return options;
}

qint64 statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// Registered first, before the 200 MB reads grow the heap. Peak resident memory while the longest lesson (200 MB) plays
// through the proxy at 8× for 20 s of wall time (160 s of media): the peak is reset first, so earlier benchmarks do not
// count.
void BM_PeakMemory_PlayingLongestLesson(benchmark::State &state)
{
    Platform *p = platform(state);
    if (p == nullptr) {
        return;
    }
    for (auto _ : state) {
        const PlaybackSession playback = p->session(kLessonBig);
        auto proxy = p->proxy(playback);
        const QUrl url = proxy->start();
        blockingWait(proxy->warmUp());
        MpvEngine engine(headless());
        blockingWait(applyLessonProperties(engine, playback.isMpegTs));
        spinUntil([] { return false; }, 200ms);
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly)) {
            reset.write("5");
            reset.close();
        }
        const qint64 before = statusKiB("VmRSS:");
        blockingWait(engine.open(url, true));
        blockingWait(engine.setRate(8.0));
        spinUntil([] { return false; }, 20s);
        state.counters["media_s"] = static_cast<double>(engine.position().count()) / 1000.0;
        state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
        state.counters["peak_rss_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
        engine.dispose();
        proxy->stop();
    }
}
BENCHMARK(BM_PeakMemory_PlayingLongestLesson)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The reads' settings: one pass of the 200 MB per repetition, five repetitions, medians reported.
void readRepetitions(benchmark::internal::Benchmark *bench)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

// The engine's view: 2.5 MiB ranges one after another from the proxy on loopback, with the proxy
// reading ahead as a lesson page's does, and without (for reference).
void BM_SequentialRead200MB_ThroughProxy(benchmark::State &state, bool readAhead)
{
    Platform *p = platform(state);
    if (p == nullptr) {
        return;
    }
    const PlaybackSession playback = p->session(kLessonBig);
    auto proxy = p->proxy(playback, readAhead);
    const QUrl url = proxy->start();
    const qint64 length = proxy->mediaLength();
    QNetworkAccessManager network;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (qint64 offset = 0; offset < length; offset += kSpan) {
            const qint64 got = fetch(network, QNetworkRequest(url), rangeAt(offset, length));
            if (got <= 0) {
                state.SkipWithError("proxy range failed");
                return;
            }
            bytes += got;
        }
    }
    state.SetBytesProcessed(bytes);
    proxy->stop();
}
BENCHMARK_CAPTURE(BM_SequentialRead200MB_ThroughProxy, lesson_page, true)->Apply(readRepetitions);
BENCHMARK_CAPTURE(BM_SequentialRead200MB_ThroughProxy, without_read_ahead, false)->Apply(readRepetitions);

// The same ranges straight from the media endpoint, signed like the proxy signs them.
void BM_SequentialRead200MB_StraightFromServer(benchmark::State &state)
{
    Platform *p = platform(state);
    if (p == nullptr) {
        return;
    }
    const PlaybackSession playback = p->session(kLessonBig);
    const QUrl url(playback.mediaUrl);
    const qint64 length = playback.plaintextLength + playback.watermarkExtra;
    QNetworkAccessManager network;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (qint64 offset = 0; offset < length; offset += kSpan) {
            QNetworkRequest request(url);
            request.setSslConfiguration(p->ssl());
            for (const auto &[name, value] : p->upstreamHeaders(url)) {
                request.setRawHeader(name, value);
            }
            request.setRawHeader("accept-encoding", "identity");
            const qint64 got = fetch(network, request, rangeAt(offset, length));
            if (got <= 0) {
                state.SkipWithError("media range failed");
                return;
            }
            bytes += got;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SequentialRead200MB_StraightFromServer)->Apply(readRepetitions);

// Time from `open` to the first decoded picture (the playhead past 0), per lesson (state.range(0)).
enum class Route { ProxyCold, ProxyWarmed, Straight };

void firstPicture(benchmark::State &state, Route route)
{
    Platform *p = platform(state);
    if (p == nullptr) {
        return;
    }
    const qint64 lessonId = state.range(0);
    for (auto _ : state) {
        const PlaybackSession playback = p->session(lessonId);
        MpvEngine engine(headless());
        blockingWait(applyLessonProperties(engine, playback.isMpegTs));
        std::unique_ptr<StreamProxyServer> proxy;
        QUrl url(playback.mediaUrl);
        if (route == Route::Straight) {
            // mpv reads the endpoint itself with one set of signed headers (fine while it reads
            // on in one request; a second request would reuse the nonce and be refused).
            QStringList fields;
            for (const auto &[name, value] : p->upstreamHeaders(url)) {
                if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) {
                    blockingWait(engine.setProperty(QStringLiteral("user-agent"), QString::fromUtf8(value)));
                } else {
                    fields.append(QString::fromUtf8(name + ": " + value));
                }
            }
            blockingWait(engine.setProperty(QStringLiteral("http-header-fields"), fields.join(QLatin1Char(','))));
            blockingWait(engine.setProperty(QStringLiteral("tls-ca-file"), p->server->caFile()));
            blockingWait(engine.setProperty(QStringLiteral("tls-verify"), QStringLiteral("yes")));
        } else {
            proxy = p->proxy(playback);
            url = proxy->start();
            if (route == Route::ProxyWarmed) {
                blockingWait(proxy->warmUp());
            }
        }
        QString failure;
        QObject::connect(&engine, &PlaybackEngine::errorOccurred, [&failure](const QString &text) { failure = text; });
        QElapsedTimer clock;
        clock.start();
        blockingWait(engine.open(url, true));
        const bool shown = spinUntil([&] { return engine.position() > 0ms || !failure.isEmpty(); }, 60s);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (!shown || !failure.isEmpty()) {
            state.SkipWithError(("no first picture: " + failure).toStdString().c_str());
            return;
        }
        state.SetIterationTime(seconds);
        engine.dispose();
        if (proxy) {
            proxy->stop();
        }
    }
}

void BM_FirstPicture_ProxyCold(benchmark::State &state)
{
    firstPicture(state, Route::ProxyCold);
}
void BM_FirstPicture_ProxyWarmed(benchmark::State &state)
{
    firstPicture(state, Route::ProxyWarmed);
}
void BM_FirstPicture_StraightFromServer(benchmark::State &state)
{
    firstPicture(state, Route::Straight);
}
BENCHMARK(BM_FirstPicture_ProxyCold)
    ->Arg(kLessonTs)
    ->Arg(kLessonMp4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstPicture_ProxyWarmed)
    ->Arg(kLessonTs)
    ->Arg(kLessonMp4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstPicture_StraightFromServer)
    ->Arg(kLessonTs)
    ->Arg(kLessonMp4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // The client's vault and caches go to a throw-away home, as in the tests.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lms-bench-home-XXXXXX"));
    lms::test::usePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Platform platform;
    platform.ready = platform.start();
    if (!platform.ready) {
        qWarning("platform not ready: %s", qPrintable(platform.error));
    }
    g_platform = &platform;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_platform = nullptr;
    return 0;
}
