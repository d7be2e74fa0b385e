// A signed-in start over a slow link: the session restored, then the catalogue, my courses and
// the unread-ticket count, as the shell asks for them, through the link shaper in front of the
// embedded server. Each figure sits beside the physical limit of its link: the bytes that
// crossed it divided by its bandwidth, plus the round trips that wait on each other (TCP, TLS,
// the session restore, then the lists asked for together). Run once with connections kept for
// the next request and once with a connection per request, as the client did before.
#include "DevServerHarness.h"
#include "LinkShaper.h"
#include "ServerTrust.h"
#include "async/BlockingWait.h"
#include "pinning/ApiPins.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "signing/AppGate.h"
#include "storage/TokenStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace lms;
using namespace lms::test;

namespace {

struct Link {
    const char *name;
    int rateKbit;
    int roundTripMs;
};
// (a) a good home link, (b) an ordinary one, (c) a poor mobile one.
constexpr Link kLinks[] = {{"8Mbit_40ms", 8000, 40}, {"3Mbit_150ms", 3000, 150}, {"1.5Mbit_300ms", 1500, 300}};
// TCP's handshake, TLS 1.3's, the session restore, then the lists asked for together.
constexpr int kDependentRoundTrips = 4;

struct Platform {
    std::unique_ptr<DevServerProcess> server;
    QString error;

    bool start()
    {
        server = std::make_unique<DevServerProcess>();
        if (!server->started()) {
            error = server->startError();
            return false;
        }
        if (const auto untrusted = trustServer(*server)) {
            error = *untrusted;
            return false;
        }
        // The stored session every measured start restores.
        auto container = newRun(server->origin(), true);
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

    [[nodiscard]] std::unique_ptr<AppContainer> newRun(const QString &origin, bool keepConnections) const
    {
        AppContainer::Options options;
        options.apiOptions = [this, origin, keepConnections] {
            ApiClientOptions api;
            api.baseUrl = QUrl(origin);
            api.ssl = sslTrusting(*server);
            api.keepConnections = keepConnections;
            return api;
        };
        return std::make_unique<AppContainer>(options);
    }
};

Platform &platform()
{
    static Platform shared;
    static const bool started = shared.start();
    (void)started;
    return shared;
}

void startOnLink(benchmark::State &state, bool keepConnections)
{
    Platform &p = platform();
    if (!p.error.isEmpty()) {
        state.SkipWithError(p.error.toStdString().c_str());
        return;
    }
    const Link &link = kLinks[state.range(0)];
    state.SetLabel(link.name);
    double limitSeconds = 0;
    LinkShaper::Stats crossed;
    int answers = 0;
    for (auto _ : state) {
        LinkShaper shaper(portOf(p.server->origin()), {link.rateKbit, link.roundTripMs / 2});
        auto container = p.newRun(shaper.origin(), keepConnections);
        answers = 0;
        QObject::connect(&container->apiClient(), &ApiClient::serverAnswered, [&answers] { ++answers; });
        QElapsedTimer clock;
        clock.start();
        blockingWait(container->session().bootstrap());
        if (!container->session().state().signedIn()) {
            state.SkipWithError("the stored session was not restored");
            return;
        }
        LmsRepository &repository = container->repository();
        auto catalog = repository.catalogCached();
        auto mine = repository.myCoursesCached();
        auto unread = repository.studentUnreadTicketCount();
        const bool filled = !blockingWait(std::move(catalog)).items.isEmpty();
        blockingWait(std::move(mine));
        blockingWait(std::move(unread));
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!filled) {
            state.SkipWithError("the catalogue came back empty");
            return;
        }
        crossed = shaper.stats();
        const double bits = static_cast<double>(std::max(crossed.bytesDown, crossed.bytesUp)) * 8;
        limitSeconds = bits / (link.rateKbit * 1000.0) + kDependentRoundTrips * link.roundTripMs / 1000.0;
    }
    state.counters["limit_s"] = limitSeconds;
    state.counters["requests"] = answers;
    state.counters["connections"] = crossed.connections;
    state.counters["kB_down"] = static_cast<double>(crossed.bytesDown) / 1000.0;
}

void BM_SignedInStart_KeptConnections(benchmark::State &state)
{
    startOnLink(state, true);
}
void BM_SignedInStart_ConnectionPerRequest(benchmark::State &state)
{
    startOnLink(state, false);
}

BENCHMARK(BM_SignedInStart_KeptConnections)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedInStart_ConnectionPerRequest)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A fresh HOME: the vault and caches of this run only.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
