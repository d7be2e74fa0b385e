// Throughput of the embedded server's media endpoint: signed 2.5 MiB range requests over TLS on
// loopback, as the client's stream proxy makes them.
#include "DevServerHarness.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

using namespace lms::test;

namespace {

struct MediaFixture
{
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<TestClient> client;
    QString mediaUrl;
    qint64 length = 0;

    bool open()
    {
        server = std::make_unique<DevServerProcess>();
        if (!server->started()) {
            return false;
        }
        client = std::make_unique<TestClient>(*server);
        if (!client->signIn(QStringLiteral("09120000000"))) {
            return false;
        }
        // The longest owned lesson gives the most distinct ranges.
        const Json courses = client->send("GET", QStringLiteral("/api/my-courses")).json()["data"];
        qint64 lessonId = 0;
        qint64 longest = 0;
        for (const Json &course : courses) {
            for (const Json &fasl : course["fasls"]) {
                for (const Json &lesson : fasl["lessons"]) {
                    if (lesson["is_unlocked"] == true && lesson["duration_seconds"].get<qint64>() > longest) {
                        longest = lesson["duration_seconds"].get<qint64>();
                        lessonId = lesson["id"].get<qint64>();
                    }
                }
            }
        }
        const Json session =
            client->sendJson("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json::object()).json();
        mediaUrl = QString::fromStdString(session.value("media_url", ""));
        length = session.value("plaintext_length", qint64(0));
        return !mediaUrl.isEmpty() && length > 0;
    }
};

MediaFixture &fixture()
{
    static MediaFixture instance;
    static const bool ready = instance.open();
    if (!ready) {
        instance.mediaUrl.clear();
    }
    return instance;
}

void BM_MediaRange2_5MiB(benchmark::State &state)
{
    MediaFixture &media = fixture();
    if (media.mediaUrl.isEmpty()) {
        state.SkipWithError("the embedded server did not start");
        return;
    }
    constexpr qint64 span = 2621440;
    qint64 offset = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        if (offset + span > media.length) {
            offset = 0;
        }
        const QByteArray range =
            "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + span - 1);
        const Reply reply = media.client->send("GET", media.mediaUrl, {}, {}, {{"Range", range}, {"Accept", "*/*"}});
        if (reply.status != 206) {
            state.SkipWithError("media range request failed");
            return;
        }
        bytes += reply.body.size();
        offset += span;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MediaRange2_5MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture() = MediaFixture();
    return 0;
}
