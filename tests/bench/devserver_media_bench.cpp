// Throughput of the embedded server's media endpoint: signed 2.5 MiB range requests over TLS on
// loopback, as the client's stream proxy makes them.
#include "DevServerHarness.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <memory>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace lms::test;

namespace {

// One signed-in server shared by both benchmarks. They take the media URL and length from here,
// and the token and signing secret from the client.
struct MediaFixture {
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<TestClient> client;
    QString mediaUrl;
    qint64 length = 0;

    // Each step needs the one before it: a running server, a signed-in client, a lesson the
    // student may play, then its playback session. False at any step leaves the rest unset.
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
                    // Only a JSON true counts as unlocked. The strict comparison keeps the first
                    // of equally long lessons and passes over those of zero length.
                    if (lesson["is_unlocked"] == true && lesson["duration_seconds"].get<qint64>() > longest) {
                        longest = lesson["duration_seconds"].get<qint64>();
                        lessonId = lesson["id"].get<qint64>();
                    }
                }
            }
        }
        const Json session
            = client->sendJson("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json::object()).json();
        // The defaults turn a missing field into an empty URL or a zero length, which the return
        // below reports as failure.
        mediaUrl = QString::fromStdString(session.value("media_url", ""));
        length = session.value("plaintext_length", qint64(0));
        return !mediaUrl.isEmpty() && length > 0;
    }
};

MediaFixture &fixture()
{
    static MediaFixture instance;
    // A static, so the server is started at most once, even if that fails. The cleared URL is then
    // the sign of failure that both benchmarks check.
    static const bool ready = instance.open();
    if (!ready) {
        instance.mediaUrl.clear();
    }
    return instance;
}

// A lean HTTP/1.1 client on one kept-alive TLS connection: measures what the server delivers
// without the overhead of a general-purpose HTTP stack on the receiving side.
class RawTlsClient {
public:
    // Blocks up to 10 seconds for the TLS handshake. The origin must name its port, since
    // url.port() gives -1 without one.
    bool connect(const QString &origin, const QString &caFile)
    {
        const QUrl url(origin);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(caFile);
        m_socket.setSslConfiguration(tls);
        m_socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
        // The authority holds host and port, as the Host header needs for a non-default port.
        m_host = url.authority().toUtf8();
        return m_socket.waitForEncrypted(10000);
    }

    // Sends one signed GET with a range and answers the body of a 206, or empty.
    QByteArray get(const QString &path, const QByteArray &range, const QString &token, const QString &gate)
    {
        const QByteArray ts = QByteArray::number(QDateTime::currentSecsSinceEpoch());
        unsigned char random[16];
        RAND_bytes(random, sizeof random);
        // 16 random bytes become 32 hex digits, new for every request.
        const QByteArray nonce = QByteArray(reinterpret_cast<const char *>(random), 16).toHex();
        // The time, nonce, method and path signed here must be the very ones sent in the request
        // below. The last field is the hash of an empty body; the range is not signed.
        const QByteArray line = "user|" + ts + '|' + nonce + "|GET|" + path.toUtf8() + '|' + TestClient::sha256Hex({});
        const QByteArray sign = TestClient::hmacHex(gate.toUtf8(), line);
        const QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: " + m_host
            + "\r\nAccept: application/json\r\nUser-Agent: TarnikLMS-User/1.0\r\n"
              "X-Tarnik-Client: user\r\nX-Tarnik-Ts: "
            + ts + "\r\nX-Tarnik-Nonce: " + nonce + "\r\nX-Tarnik-Sign: " + sign + "\r\nAuthorization: Bearer "
            + token.toUtf8() + "\r\nRange: " + range + "\r\nConnection: keep-alive\r\n\r\n";
        m_socket.write(request);
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            // Waits only when nothing is buffered: waitForReadyRead waits for new data and could
            // time out over bytes that have already arrived.
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(10000)) {
                return {};
            }
            head += m_socket.readAll();
        }
        // The last read may have brought the start of the body too. The 4 skips the blank line's
        // separator, and the body must be copied out before head is cut.
        const qsizetype end = head.indexOf("\r\n\r\n") + 4;
        QByteArray body = head.mid(end);
        head.truncate(end);
        // The rest of such an answer stays unread on the connection, so the caller must stop using
        // it, as the benchmark does.
        if (!head.startsWith("HTTP/1.1 206")) {
            return {};
        }
        // Header names are case-insensitive, hence toLower(). "content-length:" has 15 characters,
        // so the number runs from at + 15 to the line's end.
        const qsizetype at = head.toLower().indexOf("content-length:");
        const qint64 length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // Reserving once avoids copying the body again and again as it grows.
        body.reserve(length);
        while (body.size() < length) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(10000)) {
                return {};
            }
            body += m_socket.readAll();
        }
        return body;
    }

private:
    QSslSocket m_socket;
    QByteArray m_host;
};

void BM_MediaRange2_5MiB_LeanClient(benchmark::State &state)
{
    MediaFixture &media = fixture();
    RawTlsClient raw;
    if (media.mediaUrl.isEmpty() || !raw.connect(media.server->origin(), media.server->caFile())) {
        state.SkipWithError("the embedded server did not start");
        return;
    }
    const QString path = QUrl(media.mediaUrl).path();
    // 2.5 × 1024 × 1024 bytes.
    constexpr qint64 span = 2621440;
    qint64 offset = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Starts over when a whole span no longer fits, so that every request has the same size.
        // With a length of 6,000,000 the offsets are 0, 2621440, then 0 again. Media shorter than
        // one span would fail the size check below.
        if (offset + span > media.length) {
            offset = 0;
        }
        const QByteArray body
            = raw.get(path, "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + span - 1),
                      media.client->accessToken, media.client->gateSecret);
        if (body.size() != span) {
            state.SkipWithError("media range request failed");
            return;
        }
        bytes += body.size();
        offset += span;
    }
    state.SetBytesProcessed(bytes);
}
// Real time, because this thread mostly waits for the server and its CPU time would overstate the
// throughput.
BENCHMARK(BM_MediaRange2_5MiB_LeanClient)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same through QNetworkAccessManager, the HTTP stack the client's stream proxy uses.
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
        const QByteArray range = "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + span - 1);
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
// The same settings as for the lean client, so that the difference between the two is the cost of
// the HTTP stack.
BENCHMARK(BM_MediaRange2_5MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // As in the server: the receiving side allocates megabyte buffers per range, and without this
    // every one of them is fresh pages from the kernel. Run with --no-heap-tuning to see the cost.
    bool tune = true;
    // Read straight from argv because the tuning should be in place before Qt and the library
    // allocate.
    for (int i = 1; i < argc; ++i) {
        tune = tune && std::string_view(argv[i]) != "--no-heap-tuning";
    }
    if (tune) {
        // Blocks below 64 MiB now come from the heap instead of their own mapping, and up to 256
        // MiB of free memory at its top is kept, so a 2.5 MiB body reuses pages already mapped.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
#endif
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is a static and would outlive app; replacing it with an empty one ends the
    // server and client while the application object still exists.
    fixture() = MediaFixture();
    return 0;
}
