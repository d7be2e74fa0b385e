/*
 * Runs the streaming proxy between two scripted ends: a Qt network client plays the video engine
 * and a TLS server on localhost plays the media host. An engine request goes to the proxy's
 * loopback URL, the proxy asks the server for a byte range, and the reply made by the current
 * handler travels back to be compared with a computed byte pattern. The fixture keeps the shared
 * state: server, token store, session, running proxy, open engine requests and recorded back-offs.
 * A test changes the session and options before it starts a proxy, because they are handed over at
 * construction, while handlers may be swapped at any moment.
 */
#include "ProxyRange.h"
#include "SpinWait.h"
#include "StreamProxyServer.h"
#include "TlsTestServer.h"
#include "api/ApiClient.h"
#include "async/BlockingWait.h"
#include "errors/Errors.h"
#include "pinning/ApiPins.h"
#include "signing/AppGate.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <vector>

// Readable failures for texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace lms;
using lms::test::RecordedRequest;
using lms::test::ScriptedReply;
using lms::test::spinFor;
using lms::test::spinUntil;
using std::chrono::milliseconds;

namespace {

// Equals the fixture's default media length, 9'999'000 + 1'000, so the ranges and Content-Range
// totals written out in the tests hold for an unchanged session.
constexpr qint64 kTenMillion = 10'000'000;

// The media: a pattern that can be cut anywhere, starting with the MPEG-TS sync byte.
char mediaByte(qint64 offset)
{
    // Offset 0 gives 0 ^ 0x47 = 0x47, and the pattern repeats every 251 bytes. A slice cut at a
    // wrong offset therefore differs from the expected one unless the shift is a multiple of 251;
    // for example a shift of 4'096 leaves a remainder of 80. Zero bytes do occur, at offset 71 and
    // every 251 bytes after it, which matters where tests count zeros to prove a wipe.
    return static_cast<char>((offset % 251) ^ 0x47);
}

// Both ends are inclusive, as in an HTTP range: 100 to 199 gives 199 - 100 + 1 = 100 bytes. With
// last equal to first - 1 the result is empty.
QByteArray mediaBytes(qint64 first, qint64 last)
{
    // The array starts with undefined content, so the loop below has to write every position.
    QByteArray bytes(last - first + 1, Qt::Uninitialized);
    for (qint64 i = first; i <= last; ++i) {
        bytes[i - first] = mediaByte(i);
    }
    return bytes;
}

// Parses the closed form that the proxy sends upstream: mid(6) drops "bytes=", so
// "bytes=100-2621539" becomes {100, 2621539}. A missing header or a missing end reads as 0 instead
// of failing, so an open range such as "bytes=100-" would come out as {100, 0}.
std::pair<qint64, qint64> requestedRange(const RecordedRequest &request)
{
    const QByteArray value = request.headers.value("range").value_or("").mid(6);
    const QList<QByteArray> parts = value.split('-');
    return {parts.value(0).toLongLong(), parts.value(1).toLongLong()};
}

// The media endpoint: answers the requested span of a stream of `length` bytes.
ScriptedReply mediaSlice(const RecordedRequest &request, qint64 length)
{
    const auto [first, asked] = requestedRange(request);
    // Clamps to the last existing byte, as a real host does: for a 1'000 byte stream, an asked end
    // of 2'621'439 becomes 999. The Content-Range below reports the clamped end and the full
    // length.
    const qint64 last = std::min(asked, length - 1);
    ScriptedReply reply{206, mediaBytes(first, last), "video/mp2t"};
    reply.headers
        = {{"Content-Range",
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(length)}};
    return reply;
}

// A plain answer without a Content-Range. Tests use it for error codes and as a blank to which a
// hold is added.
ScriptedReply status(int code, const QByteArray &body = {})
{
    return ScriptedReply{code, body, "text/plain"};
}

// The test's own check of the signature, independent of the client's signing code.
bool signatureValid(const RecordedRequest &request, const QByteArray &key)
{
    // The signature covers the path without its query, so "/media/lesson-7.ts?sig=media-secret" is
    // signed as "/media/lesson-7.ts".
    const QByteArray path = request.target.split('?').value(0);
    // The signed line joins client name, timestamp, nonce, method, path and body hash with '|'.
    // The body hash is that of empty input, so this check fits requests without a body. A missing
    // timestamp or nonce header enters the line as empty text.
    const QByteArray line = "user|" + request.headers.value("X-Tarnik-Ts").value_or("") + '|'
        + request.headers.value("X-Tarnik-Nonce").value_or("") + '|' + request.method + '|' + path + '|'
        + QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256).toHex();
    return request.headers.value("X-Tarnik-Sign")
        == QMessageAuthenticationCode::hash(line, key, QCryptographicHash::Sha256).toHex();
}

// What the video engine sees of one request to the proxy.
struct EngineAnswer {
    // Stays 0 when the connection ended before any HTTP status arrived, which is how the tests
    // tell a dropped connection from an error answer.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Not owned: the network client inside the EngineRequest owns the reply, so header() may be
    // called only while that request object lives. The fixture keeps its requests until it is
    // destroyed.
    QNetworkReply *reply = nullptr;

    [[nodiscard]] QByteArray header(const QByteArray &name) const { return reply->rawHeader(name); }
};

// One engine request on a client of its own, so that many can run at once.
class EngineRequest {
public:
    // Without a range no Range header is sent at all, which the proxy must treat as a request from
    // byte 0.
    EngineRequest(const QUrl &url, const QByteArray &method, const std::optional<QByteArray> &range)
    {
        QNetworkRequest request(url);
        if (range) {
            request.setRawHeader("Range", *range);
        }
        // HEAD goes through head() so that the client knows no body follows the announced length.
        // The other methods, GET included, can share the custom request call.
        m_reply = method == "HEAD" ? m_client.head(request) : m_client.sendCustomRequest(request, method);
    }

    [[nodiscard]] bool finished() const { return m_reply->isFinished(); }
    [[nodiscard]] QNetworkReply *reply() const { return m_reply; }
    void abort() { m_reply->abort(); }

    // Collects the answer once the reply has finished, whether it succeeded or failed. A timeout
    // is recorded as a test failure but does not stop the test. readAll() drains the reply, so a
    // second wait() on the same request would return an empty body.
    EngineAnswer wait()
    {
        EXPECT_TRUE(spinUntil([this] { return m_reply->isFinished(); }));
        EngineAnswer answer;
        answer.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = m_reply->error();
        answer.body = m_reply->readAll();
        answer.reply = m_reply;
        return answer;
    }

private:
    QNetworkAccessManager m_client;
    QNetworkReply *m_reply = nullptr;
};

// Builds a full setup for every test: a fresh certificate, media host, token store, API client and
// session. No proxy is started in SetUp, so a test can first adjust the session, the options or
// the pins and then call startProxy().
class StreamProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pin set and the install secret are process-wide, so the previous values are kept
        // here and put back in TearDown. Otherwise a test would leak its certificate pin into
        // whatever runs next in the same process.
        savedPins = ApiPins::pinSet();
        savedSecret = AppGate::installSecret();
        AppGate::setInstallSecret(certs.clientSecret);
        ApiPins::setPinSet({QStringLiteral("localhost"), {certs.pin}});
        ApiClientOptions apiOptions;
        apiOptions.baseUrl = QUrl(QStringLiteral("https://localhost:%1").arg(server.port()));
        apiOptions.ssl = certs.clientConfiguration();
        client = std::make_unique<ApiClient>(tokens, apiOptions);
        // These stored values are the ones the tests look for later: "access-1" in the
        // Authorization header, and "gate-1" as the key of the request signature.
        blockingWait(tokens.saveToken(QStringLiteral("access-1")));
        blockingWait(tokens.saveRefreshToken(QStringLiteral("refresh-1")));
        blockingWait(tokens.saveGateSecret(QStringLiteral("gate-1")));
        // The length is computed for each request, not at set-up, so a test that changes the
        // session gets a matching media host without a new handler.
        server.handler = [this](const RecordedRequest &r) { return mediaSlice(r, mediaLength()); };
    }
    void TearDown() override
    {
        // The proxy goes first, while the server, the API client and the test's pins are all still
        // in place. Its callbacks point into the fixture, so it must not outlive them.
        proxy.reset();
        ApiPins::setPinSet(savedPins);
        AppGate::setInstallSecret(savedSecret);
    }

    // The stream as served is the sum of both parts, 10'000'000 by default. To get a stream of
    // length zero a test has to clear both.
    [[nodiscard]] qint64 mediaLength() const { return session.plaintextLength + session.watermarkExtra; }

    // Shrinks pauses to milliseconds but leaves the timeouts at five seconds, so a test that does
    // not concern timeouts is not failed by a slow machine. The back-off function notes the
    // attempt number it is given, which lets tests check the sequence of pauses without measuring
    // time.
    StreamProxyOptions fastOptions()
    {
        StreamProxyOptions options;
        options.ssl = certs.clientConfiguration();
        options.admissionPoll = milliseconds{5};
        options.headTimeout = milliseconds{5'000};
        options.chunkTimeout = milliseconds{5'000};
        options.refreshPause = milliseconds{1};
        options.backOff = [this](int attemptsMade) {
            backOffs.push_back(attemptsMade);
            return milliseconds{1};
        };
        return options;
    }

    // The three operations bound to the real API client over the real token store.
    StreamProxyServer &makeProxy(std::optional<StreamProxyOptions> options = std::nullopt)
    {
        StreamProxyServer::ReadAccessToken read = [this] { return client->readAccessToken(); };
        // Counts the calls before passing them on, so a test can tell that a refresh was asked for
        // even when it fails. Tests that build the proxy by hand keep their own counter.
        StreamProxyServer::RefreshAccessToken refresh = [this] {
            ++refreshCalls;
            return client->refreshAccessToken();
        };
        StreamProxyServer::SignedHeaders sign = [this](QString method, QString path, QByteArray body) {
            return client->signedRequestHeaders(std::move(method), std::move(path), std::move(body));
        };
        // The new proxy is constructed before the assignment destroys the old one, so for a moment
        // both exist. References to the earlier proxy are dangling afterwards, and the new one
        // begins with an empty cache and its refresh not yet used.
        proxy = std::make_unique<StreamProxyServer>(session, read, refresh, sign, options ? *options : fastOptions());
        return *proxy;
    }

    // Stores the URL with its token in proxyUrl, the address that engine() and startEngine() use
    // by default. A test that calls start() directly has to pass the URL itself.
    QUrl startProxy(std::optional<StreamProxyOptions> options = std::nullopt)
    {
        proxyUrl = makeProxy(std::move(options)).start();
        return proxyUrl;
    }

    // Sends one request and waits for its end. The request object is kept in the list because the
    // returned answer still reads headers from its reply.
    EngineAnswer engine(const QByteArray &method = "GET", const std::optional<QByteArray> &range = std::nullopt,
                        std::optional<QUrl> url = std::nullopt)
    {
        requests.push_back(std::make_unique<EngineRequest>(url.value_or(proxyUrl), method, range));
        return requests.back()->wait();
    }

    // Starts a GET without waiting, for tests that look at the proxy while requests are open. The
    // reference stays valid when more requests are added, since the vector holds pointers and the
    // objects do not move.
    EngineRequest &startEngine(const std::optional<QByteArray> &range)
    {
        requests.push_back(std::make_unique<EngineRequest>(proxyUrl, "GET", range));
        return *requests.back();
    }

    // Calls the proxy's range fetch directly, without the HTTP side, because the engine would see
    // just a 502 and not the reason. Only StreamProxyError is turned into text; another exception
    // leaves the function and fails the test.
    QString fetchFailure(qint64 first, qint64 last)
    {
        try {
            blockingWait(proxy->_fetchRange(first, last));
        } catch (const StreamProxyError &e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

    // Counts what reached the media path on the server, so token refreshes under "/api/" are left
    // out. Repeats sent by the HTTP client on its own count too, because this is the server's
    // view.
    [[nodiscard]] int mediaRequests() const
    {
        return static_cast<int>(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                              [](const RecordedRequest &r) { return r.target.startsWith("/media/"); }));
    }

    // The order of these members matters. The server needs the certificates, the session needs the
    // server's port for its URL, and the client needs the token store. Destruction runs in
    // reverse, so the engine requests go before the proxy, and the client before its store.
    test::TestCertificates certs = test::TestCertificates::generate();
    test::TlsTestServer server{certs};
    TokenStore tokens{AppSecrets::forNamespace(QStringLiteral("user"))};
    std::unique_ptr<ApiClient> client;
    PlaybackSession session{
        QStringLiteral("session-1"),
        9'999'000,
        1'000,
        QStringLiteral("https://localhost:%1/media/lesson-7.ts?sig=media-secret").arg(server.port()),
        QDateTime::currentDateTimeUtc().addSecs(3600),
        true,
        0};
    std::unique_ptr<StreamProxyServer> proxy;
    QUrl proxyUrl;
    // Owns the engine requests until the fixture ends, which keeps the replies inside returned
    // answers readable.
    std::vector<std::unique_ptr<EngineRequest>> requests;
    // The attempt numbers passed to the back-off function, in call order. A proxy that fails ten
    // attempts leaves 1 to 9, as no pause follows the last one.
    std::vector<int> backOffs;
    int refreshCalls = 0;
    PinSet savedPins;
    QByteArray savedSecret;
};

} // namespace

// Checks the range rule alone, without a server. The end is the smallest of the asked end, first +
// 2'621'439 and length - 1: "bytes=100-" on ten million bytes ends at 100 + 2'621'439 = 2'621'539.
// A range whose start lies past its end or past the stream comes back marked false, with its
// numbers kept.
TEST(ProxyRangeTest, RangeRuleCutsToTheStreamAndToTwoAndAHalfMebibytes)
{
    // The third part of the expected value tells whether the range can be served. An empty stream
    // gives {0, -1, false}, since its last byte would be at -1.
    struct Case {
        std::optional<QByteArray> header;
        qint64 length;
        ProxyRange expected;
    };
    const QList<Case> cases{
        {std::nullopt, kTenMillion, {0, 2'621'439, true}},
        {std::nullopt, 1'000, {0, 999, true}},
        {QByteArray("bytes=100-"), kTenMillion, {100, 2'621'539, true}},
        {QByteArray("bytes=0-99999999"), kTenMillion, {0, 2'621'439, true}},
        {QByteArray("bytes=9999990-20000000"), kTenMillion, {9'999'990, 9'999'999, true}},
        {QByteArray("bytes=0-2621439"), kTenMillion, {0, 2'621'439, true}},
        {QByteArray("bytes=0-2621440"), kTenMillion, {0, 2'621'439, true}},
        {QByteArray("bytes=5-9"), kTenMillion, {5, 9, true}},
        {QByteArray("bytes=500-100"), kTenMillion, {500, 100, false}},
        {QByteArray("bytes=10000000-"), kTenMillion, {10'000'000, 9'999'999, false}},
        {QByteArray("bytes=10000000-10000005"), kTenMillion, {10'000'000, 9'999'999, false}},
        // A suffix range does not match: served from byte 0.
        {QByteArray("bytes=-500"), kTenMillion, {0, 2'621'439, true}},
        // The match may stand anywhere in the value; the first one counts.
        {QByteArray("x; bytes=7-8, bytes=1-2"), kTenMillion, {7, 8, true}},
        {QByteArray("BYTES=7-8"), kTenMillion, {0, 2'621'439, true}},
        {QByteArray("bytes=abc, bytes=3-"), 10, {3, 9, true}},
        // Numbers past 64 bits saturate instead of wrapping into the stream.
        {QByteArray("bytes=99999999999999999999999-"),
         kTenMillion,
         {std::numeric_limits<qint64>::max(), 9'999'999, false}},
        {QByteArray("bytes=4-99999999999999999999999"), 10, {4, 9, true}},
        {std::nullopt, 0, {0, -1, false}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resolveProxyRange(c.header, c.length), c.expected)
            << c.header.value_or("(none)").toStdString() << " on " << c.length;
    }
}

// The pause is 100 ms times the number of attempts made, held at 600 ms from the sixth on, so 7
// and 9 give the same result as 6.
TEST(StreamProxyOptionsTest, BackOffGrowsByATenthOfASecondUpToSixTenths)
{
    const QList<std::pair<int, int>> table{{1, 100}, {2, 200}, {3, 300}, {5, 500}, {6, 600}, {7, 600}, {9, 600}};
    for (const auto &[attempts, pause] : table) {
        EXPECT_EQ(StreamProxyOptions::defaultBackOff(attempts), milliseconds{pause}) << attempts;
    }
}

TEST_F(StreamProxyTest, StartAnswersALoopbackUrlWithAFreshTokenPerStart)
{
    const QUrl first = startProxy();
    EXPECT_EQ(first.scheme(), QStringLiteral("http"));
    EXPECT_EQ(first.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(first.port(), 0);
    EXPECT_EQ(first.path(), QStringLiteral("/media.ts"));
    const QString token = QUrlQuery(first).queryItemValue(QStringLiteral("t"));
    EXPECT_EQ(first.query(), QStringLiteral("t=") + token);
    // Twelve random-looking bytes take exactly 12 * 8 / 6 = 16 base64 characters, so the token has
    // no padding that would need escaping in the query.
    EXPECT_EQ(token.size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 12);

    // Starting the same proxy again must replace the token, so a URL handed out earlier loses its
    // value.
    const QUrl second = proxy->start();
    EXPECT_NE(QUrlQuery(second).queryItemValue(QStringLiteral("t")), token);
    EXPECT_EQ(engine("GET", std::nullopt, second).status, 206);
    // The old URL no longer opens the stream.
    EXPECT_NE(engine("GET", std::nullopt, first).status, 206);

    // The container kind is read from the session, so the flag is changed before a new proxy is
    // built. It decides both the file name in the URL and the content type.
    session.isMpegTs = false;
    EXPECT_EQ(startProxy().path(), QStringLiteral("/media.mp4"));
    EXPECT_EQ(engine("HEAD").header("Content-Type"), "video/mp4");
}

TEST_F(StreamProxyTest, GetIsAnsweredWithThePartialContentOfTheSignedAuthorisedUpstreamRange)
{
    startProxy();
    // An open range is cut to 2'621'440 bytes: it starts at 100 and ends at 100 + 2'621'440 - 1 =
    // 2'621'539. The same closed range must appear in the answer and in the upstream request
    // checked below.
    const EngineAnswer answer = engine("GET", QByteArray("bytes=100-"));
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"), "bytes 100-2621539/10000000");
    EXPECT_EQ(answer.header("Content-Length"), "2621440");
    EXPECT_EQ(answer.header("Content-Type"), "video/mp2t");
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(answer.header("Cache-Control"), "no-store, no-cache, private");
    EXPECT_EQ(answer.header("Pragma"), "no-cache");
    // Compared inside EXPECT_TRUE, so a mismatch reports a plain false and does not print
    // megabytes of media.
    EXPECT_TRUE(answer.body == mediaBytes(100, 2'621'539));

    // Asserted and not just expected, because front() on an empty list would be undefined.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &sent = server.requests().front();
    EXPECT_EQ(sent.method, "GET");
    // The query of the media URL goes upstream unchanged, although the signature checked below
    // covers the path alone.
    EXPECT_EQ(sent.target, "/media/lesson-7.ts?sig=media-secret");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer access-1");
    EXPECT_EQ(sent.headers.value("range"), "bytes=100-2621539");
    EXPECT_EQ(sent.headers.value("connection"), "keep-alive");
    EXPECT_EQ(sent.headers.value("X-Tarnik-Client"), "user");
    EXPECT_TRUE(signatureValid(sent, "gate-1"));
    EXPECT_TRUE(sent.body.isEmpty());
}

TEST_F(StreamProxyTest, UpstreamBodyReachesTheEngineWhileItArrivesAndACutBodyEndsTheConnection)
{
    // The host promises the full 100'000 bytes but goes silent after 4'096, so the proxy has a
    // valid head and a body that does not end.
    server.handler = [this](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.stallAfter = 4'096;
        return reply;
    };
    StreamProxyOptions options = fastOptions();
    // Long enough for the checks in the middle of the stream to run before the proxy gives up on
    // the silent body, and short enough that the cut comes soon.
    options.chunkTimeout = milliseconds{1'500};
    startProxy(options);
    EngineRequest &streamed = startEngine(QByteArray("bytes=0-99999"));
    QNetworkReply *reply = streamed.reply();
    // The head and the first bytes are the engine's while the upstream is still in the middle.
    ASSERT_TRUE(spinUntil([&] { return reply->bytesAvailable() >= 4'096 || reply->isFinished(); }));
    EXPECT_FALSE(reply->isFinished());
    // The slot stays taken for as long as the body is being passed on, not just until the head has
    // arrived.
    EXPECT_EQ(proxy->activeFetches(), 1);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(reply->rawHeader("Content-Length"), "100000");

    // The upstream never finishes: the engine's connection ends short instead of a late 502.
    const EngineAnswer cut = streamed.wait();
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    // Nothing was read from the reply before wait(), so the body holds everything from byte 0 up
    // to the cut, 4'096 bytes in all.
    EXPECT_TRUE(cut.body == mediaBytes(0, 4'095));
    // A partial body must not be stored under the key of the whole range, or the next reader would
    // get short media. The repeated request further down therefore goes upstream again, making two
    // requests.
    EXPECT_TRUE(proxy->cacheOrder().isEmpty());
    // The slot is freed when the handler ends, just after the engine has the last byte.
    EXPECT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));

    server.handler = [this](const RecordedRequest &r) { return mediaSlice(r, mediaLength()); };
    const EngineAnswer again = engine("GET", QByteArray("bytes=0-99999"));
    EXPECT_EQ(again.status, 206);
    EXPECT_TRUE(again.body == mediaBytes(0, 99'999));
    EXPECT_EQ(mediaRequests(), 2);
}

TEST_F(StreamProxyTest, UpstreamConnectionsAreKeptAliveBetweenRanges)
{
    server.handler = [this](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.keepAlive = true;
        return reply;
    };
    startProxy();
    // The four ranges, 0-9, 10-19, 20-29 and 30-39, are different, so none is answered from the
    // cache. Each is awaited before the next starts; sent together they would need several
    // connections and say nothing about reuse.
    for (qint64 i = 0; i < 4; ++i) {
        EXPECT_EQ(engine("GET", "bytes=" + QByteArray::number(i * 10) + '-' + QByteArray::number(i * 10 + 9)).status,
                  206);
    }
    EXPECT_EQ(mediaRequests(), 4);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(StreamProxyTest, AnswerTableForTokenLengthAndMethod)
{
    startProxy();
    // The table's wrong tokens are built from the real one, by adding a character and by changing
    // its case, to show that the comparison is exact and covers the whole text.
    const QString token = QUrlQuery(proxyUrl).queryItemValue(QStringLiteral("t"));
    const auto at = [this](const QString &pathAndQuery) {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxyUrl.port()).arg(pathAndQuery));
    };

    // The content length stands apart from the body because HEAD announces the full stream of ten
    // million bytes while sending none of them.
    struct Case {
        QByteArray method;
        QUrl url;
        int status;
        qint64 contentLength;
    };
    const QList<Case> cases{
        {"GET", at(QStringLiteral("/media.ts")), 403, 0},
        {"GET", at(QStringLiteral("/media.ts?t=")), 403, 0},
        {"GET", at(QStringLiteral("/media.ts?t=") + token + QLatin1Char('x')), 403, 0},
        {"GET", at(QStringLiteral("/media.ts?t=") + token.toLower()), 403, 0},
        {"HEAD", at(QStringLiteral("/media.ts?t=wrong")), 403, 0},
        {"POST", at(QStringLiteral("/?t=wrong")), 403, 0},
        // Any path serves once the token is right.
        {"GET", at(QStringLiteral("/anything/else.mp4?t=") + token), 206, 2'621'440},
        {"HEAD", proxyUrl, 200, kTenMillion},
        // An OPTIONS answer has a body by protocol: it says so with a length of 0.
        {"OPTIONS", proxyUrl, 200, 0},
        {"POST", proxyUrl, 405, 0},
        {"PUT", proxyUrl, 405, 0},
        {"DELETE", proxyUrl, 405, 0},
    };
    // All cases run against one proxy, so they also show that refused requests do not disturb the
    // ones after them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString() + ' ' + c.url.toString().toStdString());
        const EngineAnswer answer = engine(c.method, std::nullopt, c.url);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Length").toLongLong(), c.contentLength);
        if (c.status != 206) {
            EXPECT_TRUE(answer.body.isEmpty());
        }
        // The common headers only once the token and the length have passed.
        EXPECT_EQ(answer.header("Accept-Ranges").isEmpty(), c.status == 403);
        if (c.status != 403) {
            EXPECT_EQ(answer.header("Content-Type"), "video/mp2t");
        }
    }
    // HEAD, OPTIONS, 403 and 405 never reach the media host.
    EXPECT_EQ(mediaRequests(), 1);
}

TEST_F(StreamProxyTest, MalformedAndUnknownMethodsOnTheRawSocket)
{
    startProxy();
    // Speaks to the proxy over a bare socket, since a proper HTTP client would not send such
    // request lines. It returns once the header block is complete or the connection is closed, so
    // an empty result means it was dropped without an answer.
    const auto rawAnswer = [this](const QByteArray &requestLine) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(proxyUrl.port()));
        EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray received;
        // The result of the wait is ignored on purpose: a closed connection with nothing received
        // is a legitimate outcome here.
        spinUntil([&] {
            received += socket.readAll();
            return received.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return received;
    };
    // Leaves just the path and the query with the token, the form a request line needs. The token
    // must be right, or the answer would be 403 before the method is looked at.
    const QByteArray target = proxyUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    EXPECT_TRUE(rawAnswer("BREW " + target + " HTTP/1.1").startsWith("HTTP/1.1 405 "));
    EXPECT_TRUE(rawAnswer("PATCH " + target + " HTTP/1.1").startsWith("HTTP/1.1 405 "));
    // Garbage is dropped by the server without an answer, and the proxy goes on serving.
    EXPECT_FALSE(rawAnswer("\x01\x02 nonsense").startsWith("HTTP/1.1 2"));
    EXPECT_EQ(engine().status, 206);
}

TEST_F(StreamProxyTest, ConnectionCloseEndsTheConnectionAfterTheAnswer)
{
    startProxy();
    const QByteArray target = proxyUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // The video engine reads a capped answer on until the connection ends: it must end.
    const auto exchange = [&](const QByteArray &connection) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(proxyUrl.port()));
        EXPECT_TRUE(spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        // "bytes=0-" asks for the whole stream but gets the first 2'621'440 bytes, so the engine
        // expects more than it receives. The optional Connection line sits just before the blank
        // line that ends the headers.
        socket->write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\n" + connection + "\r\n");
        QByteArray received;
        const QByteArray last = mediaBytes(2'621'440 - 64, 2'621'439);
        // The whole answer first (a loaded machine may take seconds), then a moment for the close.
        spinUntil(
            [&] {
                received += socket->readAll();
                return received.endsWith(last) || socket->state() == QAbstractSocket::UnconnectedState;
            },
            milliseconds{30'000});
        // Measures the close apart from the transfer. For a connection that is kept open this
        // waits the full 1.5 seconds and then reports false, so the limit is also the cost of the
        // second case.
        const bool closed = spinUntil(
            [&] {
                received += socket->readAll();
                return socket->state() == QAbstractSocket::UnconnectedState;
            },
            milliseconds{1'500});
        // Picks up bytes that arrived together with the close, after the last read inside the
        // wait.
        received += socket->readAll();
        return std::make_pair(closed, received);
    };
    const auto [closed, received] = exchange("Connection: close\r\n");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(received.startsWith("HTTP/1.1 206 "));
    EXPECT_TRUE(received.endsWith(mediaBytes(2'621'440 - 64, 2'621'439)));
    // Kept alive otherwise.
    const auto [keptClosed, keptReceived] = exchange("");
    EXPECT_FALSE(keptClosed);
    EXPECT_TRUE(keptReceived.startsWith("HTTP/1.1 206 "));
}

TEST_F(StreamProxyTest, ZeroLengthStreamIsABadGatewayAfterTheTokenCheck)
{
    // Both parts have to be zero, because the served length is their sum. The wrong token still
    // gets 403, which shows that the token is checked before the length.
    session.plaintextLength = 0;
    session.watermarkExtra = 0;
    startProxy();
    EXPECT_EQ(engine("GET").status, 502);
    EXPECT_EQ(engine("HEAD").status, 502);
    EXPECT_EQ(engine("GET", std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:%1/?t=x").arg(proxyUrl.port()))).status,
              403);
    EXPECT_EQ(mediaRequests(), 0);
}

TEST_F(StreamProxyTest, UnsatisfiableRangesAre416WithTheLength)
{
    startProxy();
    // One range runs backwards, one starts exactly at the length, where the last valid byte is
    // 9'999'999, and one lies wholly beyond it. All three are decided by the proxy itself, without
    // asking the media host.
    for (const QByteArray &range :
         {QByteArray("bytes=500-100"), QByteArray("bytes=10000000-"), QByteArray("bytes=12000000-12000005")}) {
        const EngineAnswer answer = engine("GET", range);
        EXPECT_EQ(answer.status, 416) << range.toStdString();
        EXPECT_EQ(answer.header("Content-Range"), "bytes */10000000");
        EXPECT_TRUE(answer.body.isEmpty());
    }
    EXPECT_EQ(mediaRequests(), 0);
    // The last byte is still served.
    const EngineAnswer last = engine("GET", QByteArray("bytes=9999999-"));
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.header("Content-Range"), "bytes 9999999-9999999/10000000");
    EXPECT_TRUE(last.body == mediaBytes(9'999'999, 9'999'999));
}

TEST_F(StreamProxyTest, ContentLengthIsWhatTheUpstreamReturned)
{
    // The host ignores the range and sends ten bytes with a plain 200. That is accepted because
    // the asked range begins at byte 0, where a full answer begins too.
    server.handler = [](const RecordedRequest &) { return ScriptedReply{200, "0123456789", "video/mp2t"}; };
    startProxy();
    const EngineAnswer answer = engine("GET", QByteArray("bytes=0-"));
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"), "bytes 0-2621439/10000000");
    // The length must match what will really be sent. The Content-Range still shows the asked
    // span, while announcing 2'621'440 bytes for a body of ten would leave the engine waiting.
    EXPECT_EQ(answer.header("Content-Length"), "10");
    EXPECT_EQ(answer.body, "0123456789");
}

TEST_F(StreamProxyTest, UpstreamStatusesRetryStopOrFailAsScripted)
{
    // Each case scripts the host's answers in order. A status of 0 stands for a 200 without a
    // body, and the expected number of requests shows whether the proxy retried.
    struct Case {
        const char *name;
        QList<int> statuses; // the last repeats
        int requests;
        std::vector<int> backOffs;
        QString failure; // empty: the range is served
    };
    const QList<Case> cases{
        {"404 stops at once", {404}, 1, {}, QStringLiteral("media 404")},
        {"500 stops at once", {500}, 1, {}, QStringLiteral("media 500")},
        {"a redirect is not followed", {302}, 1, {}, QStringLiteral("media 302")},
        {"503 ten times", {503}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, QStringLiteral("media 503")},
        {"403 then 429 then served", {403, 429, 206}, 3, {1, 2}, {}},
        {"empty bodies ten times, no pause", {0}, 10, {}, QStringLiteral("empty media body")},
        {"empty body then served", {0, 200}, 2, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int served = 0;
        // Holds the counter and the case by reference, so it may run only within this turn of the
        // loop. The next turn installs its own.
        server.handler = [&](const RecordedRequest &r) {
            // The index stops at the last entry: for {403, 429, 206} the third request and any
            // later one get 206, and a single entry is repeated for every attempt.
            const int code = c.statuses.value(std::min<qsizetype>(served++, c.statuses.size() - 1));
            if (code == 0) {
                return ScriptedReply{200, {}, "video/mp2t"};
            }
            if (code == 302) {
                ScriptedReply moved = status(302);
                // The target also lies under "/media/", so following the redirect would show up as
                // a second counted request.
                moved.headers = {{"Location", "/media/elsewhere"}};
                return moved;
            }
            // Both 200 and 206 in a script lead to mediaSlice(), whose answer is a 206 with a
            // Content-Range.
            return code == 200 || code == 206 ? mediaSlice(r, mediaLength()) : status(code, "denied");
        };
        backOffs.clear();
        // A new proxy per case, so that no range cached by an earlier case answers this one. The
        // counters live in the fixture and are therefore cleared or compared with a value taken
        // before.
        makeProxy().start();
        const int before = mediaRequests();
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(blockingWait(proxy->_fetchRange(0, 99)) == mediaBytes(0, 99));
        } else {
            try {
                blockingWait(proxy->_fetchRange(0, 99));
                ADD_FAILURE() << "the range was served";
            } catch (const StreamProxyError &e) {
                EXPECT_EQ(e.message(), c.failure);
                // The error carries the complete media URL, query included, so code that reports
                // it has to take care not to print it whole.
                EXPECT_EQ(e.url(), QUrl(session.mediaUrl));
            }
        }
        EXPECT_EQ(mediaRequests() - before, c.requests);
        // Ten attempts leave nine pauses. Empty bodies are retried as well but without a pause, so
        // their list stays empty.
        EXPECT_EQ(backOffs, c.backOffs);
        // A 403 is handled by waiting and does not trigger a token refresh, unlike the 401 in the
        // refresh tests.
        EXPECT_EQ(refreshCalls, 0);
    }
}

// A page in front of the media host (a captive portal's 200), a server that ignored the range, or
// a 206 for other bytes: none of them is the asked range, so none reaches the engine or the cache.
TEST_F(StreamProxyTest, UpstreamBodyThatDoesNotStartAtTheAskedByteIsRefused)
{
    // The replies are asked for bytes 100 to 199 on purpose: from byte 0 a plain 200 would count
    // as a fitting answer.
    struct Case {
        const char *name;
        std::function<ScriptedReply(const RecordedRequest &)> reply;
    };
    const QList<Case> cases{
        {"a portal's page with 200",
         [](const RecordedRequest &) {
             return ScriptedReply{200, "<html><body>Wi-Fi login</body></html>", "text/html"};
         }},
        {"the whole media from byte 0 with 200",
         [this](const RecordedRequest &) {
             return ScriptedReply{200, mediaBytes(0, 999), "video/mp2t"};
         }},
        {"a 206 for bytes further on",
         [this](const RecordedRequest &) {
             ScriptedReply reply{206, mediaBytes(300, 399), "video/mp2t"};
             reply.headers = {{"Content-Range", "bytes 300-399/" + QByteArray::number(mediaLength())}};
             return reply;
         }},
        {"a 206 without its range",
         [this](const RecordedRequest &) {
             // The bytes are the right ones here, yet the answer is refused: without a
             // Content-Range nothing states where the partial body starts.
             return ScriptedReply{206, mediaBytes(100, 199), "video/mp2t"};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.handler = c.reply;
        startProxy();
        const int before = mediaRequests();
        try {
            blockingWait(proxy->_fetchRange(100, 199));
            ADD_FAILURE() << "the range was served";
        } catch (const StreamProxyError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("media range mismatch"));
        }
        // A mismatch ends the fetch after one request, without a retry.
        EXPECT_EQ(mediaRequests() - before, 1);

        // The start of the body is checked before anything is sent to the engine, which is why it
        // can still get a clean 502 with no body.
        const EngineAnswer answer = engine("GET", QByteArray("bytes=100-199"));
        EXPECT_EQ(answer.status, 502);
        EXPECT_TRUE(answer.body.isEmpty());
        // Nothing was cached: the range is asked upstream again, and served once it is right.
        server.handler = [this](const RecordedRequest &r) { return mediaSlice(r, mediaLength()); };
        EXPECT_TRUE(blockingWait(proxy->_fetchRange(100, 199)) == mediaBytes(100, 199));
    }
}

TEST_F(StreamProxyTest, FailedRangeIsABadGatewayToTheEngine)
{
    // A 404 is final for the range, so this reaches the engine after a single upstream attempt.
    server.handler = [](const RecordedRequest &) { return status(404); };
    startProxy();
    const EngineAnswer answer = engine();
    EXPECT_EQ(answer.status, 502);
    EXPECT_TRUE(answer.body.isEmpty());
    // The slot is freed when the handler ends, just after the engine has the last byte.
    EXPECT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));
}

TEST_F(StreamProxyTest, OneRefreshPerProxyThenOnlyBackOff)
{
    server.handler = [this](const RecordedRequest &r) {
        // The refresh runs through the real API client and replaces all three secrets at once, so
        // the next media request must show both the new token and a signature made with the new
        // gate secret.
        if (r.target == "/api/auth/refresh") {
            return ScriptedReply{200, R"({"token":"access-2","refresh_token":"refresh-2","gate_secret":"gate-2"})"};
        }
        // Refuses the old token everywhere, and even the new one from byte 1'000 on. The second
        // condition creates a 401 that a refresh cannot cure, needed for the later part of the
        // test.
        if (r.headers.value("authorization") != "Bearer access-2" || requestedRange(r).first >= 1000) {
            return status(401);
        }
        return mediaSlice(r, mediaLength());
    };
    startProxy();
    const EngineAnswer answer = engine("GET", QByteArray("bytes=0-99"));
    EXPECT_EQ(answer.status, 206);
    EXPECT_TRUE(answer.body == mediaBytes(0, 99));
    // The order is media with 401, refresh, media with 206. The refresh takes the place of the
    // pause, so the back-off list stays empty.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer access-1");
    EXPECT_EQ(server.requests()[1].target, "/api/auth/refresh");
    // The next attempt reads the renewed token and signs with the renewed gate secret.
    EXPECT_EQ(server.requests()[2].headers.value("authorization"), "Bearer access-2");
    EXPECT_TRUE(signatureValid(server.requests()[2], "gate-2"));
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_TRUE(backOffs.empty());

    // A later 401 in the proxy's life gets no refresh, only the back-off of its attempts.
    EXPECT_EQ(fetchFailure(1000, 1099), QStringLiteral("media 401"));
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Two media requests for the first range plus ten failed attempts for the second make twelve;
    // the refresh request is not counted.
    EXPECT_EQ(mediaRequests(), 12);
}

TEST_F(StreamProxyTest, RefreshThatCannotHelpFallsBackToBackOff)
{
    server.handler = [](const RecordedRequest &) { return status(401); };
    int refreshes = 0;
    // Stands in for the real client so that the outcome of the refresh is fixed. Everything that
    // reaches the server is then a media request.
    StreamProxyServer::ReadAccessToken read
        = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token-a"); };
    StreamProxyServer::RefreshAccessToken refresh = [&refreshes]() -> QCoro::Task<bool> {
        ++refreshes;
        co_return false;
    };
    StreamProxyServer::SignedHeaders sign = [](QString, QString, QByteArray) -> QCoro::Task<HeaderList> {
        co_return HeaderList{{"X-Tarnik-Client", "user"}};
    };
    proxy = std::make_unique<StreamProxyServer>(session, read, refresh, sign, fastOptions());
    proxy->start();
    // The refused refresh uses up the single chance of this proxy. The first attempt is then
    // followed by an ordinary pause, which is why the list starts at 1 and the server sees ten
    // requests.
    EXPECT_EQ(fetchFailure(0, 9), QStringLiteral("media 401"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(server.requests().size(), 10);
    EXPECT_EQ(server.requests().front().headers.value("authorization"), "Bearer token-a");
}

TEST_F(StreamProxyTest, MissingTokenFailingSigningAndTransportFailuresAreNotRetried)
{
    // The expected text covers two exception types: the proxy's own errors, and a StateError from
    // the signing step, which passes through unchanged and shows its "Bad state: " prefix.
    struct Case {
        const char *name;
        std::optional<QString> token;
        bool signingFails;
        ScriptedReply reply;
        QString failure;
        int requests;
        // The long defaults keep the two timeouts apart: a case shortens just the one it tests, so
        // the other cannot end the fetch first.
        milliseconds headTimeout{10'000};
        milliseconds chunkTimeout{10'000};
    };
    // Held before its head is sent, so the head timeout applies. The stalled reply below delivers
    // its head and ten bytes, so the body timeout applies instead.
    ScriptedReply held = status(206);
    held.hold = true;
    // Built from a made-up request, because the reply is needed before any real one arrives. Its
    // range has to match the 0 to 99 fetched below, or it would fail as a mismatch and not as a
    // timeout.
    ScriptedReply stalled = mediaSlice(RecordedRequest{"GET", "/", {{"range", "bytes=0-99"}}, {}}, kTenMillion);
    stalled.stallAfter = 10;
    const QList<Case> cases{
        {"no token", std::nullopt, false, status(206), QStringLiteral("missing access token"), 0},
        {"empty token", QString(), false, status(206), QStringLiteral("missing access token"), 0},
        {"signing fails", QStringLiteral("t"), true, status(206), QStringLiteral("Bad state: no gate"), 0},
        // The HTTP client itself resends a GET whose connection closed before any answer (up to
        // three times); the proxy makes no further attempt.
        {"connection reset", QStringLiteral("t"), false, ScriptedReply{200, {}, {}, true},
         QStringLiteral("media connection failed: RemoteHostClosedError"), 4},
        {"no head in time", QStringLiteral("t"), false, held, QStringLiteral("media response timed out"), 1,
         milliseconds{1'000}},
        {"body stalls", QStringLiteral("t"), false, stalled, QStringLiteral("media body timed out"), 1,
         milliseconds{10'000}, milliseconds{300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamProxyOptions options = fastOptions();
        options.headTimeout = c.headTimeout;
        options.chunkTimeout = c.chunkTimeout;
        server.handler = [&c](const RecordedRequest &) { return c.reply; };
        // A capture of a coroutine lambda lives in the function object and not in the coroutine's
        // frame, so the object has to outlive any task it started. The proxy is reset at the end
        // of each turn, before these locals go away.
        StreamProxyServer::ReadAccessToken read = [&c]() -> QCoro::Task<std::optional<QString>> { co_return c.token; };
        StreamProxyServer::RefreshAccessToken refresh = []() -> QCoro::Task<bool> { co_return true; };
        StreamProxyServer::SignedHeaders sign = [&c](QString, QString, QByteArray) -> QCoro::Task<HeaderList> {
            if (c.signingFails) {
                throw StateError(QStringLiteral("no gate"));
            }
            co_return HeaderList{};
        };
        proxy = std::make_unique<StreamProxyServer>(session, read, refresh, sign, options);
        proxy->start();
        const qsizetype before = server.requests().size();
        try {
            blockingWait(proxy->_fetchRange(0, 99));
            ADD_FAILURE() << "the range was served";
        } catch (const StreamProxyError &e) {
            EXPECT_EQ(e.message(), c.failure);
        } catch (const StateError &e) {
            EXPECT_EQ(e.displayText(), c.failure);
        }
        // Without a token or a signature nothing may leave for the media host, so those cases
        // expect zero requests.
        EXPECT_EQ(server.requests().size() - before, c.requests);
        EXPECT_TRUE(backOffs.empty());
        // The proxy goes before the held replies are released, so a late answer from this case
        // cannot reach a fetch of the next one.
        proxy.reset();
        server.releaseHeld();
    }
}

TEST_F(StreamProxyTest, PinnedMediaHostWithAnotherKeyIsRefusedBeforeAnyRequest)
{
    // A pin that does not match the server's key. The connection is made and counted, but the
    // handshake is refused, so the token and the signature are not sent.
    ApiPins::setPinSet({QStringLiteral("localhost"), {QByteArray(64, 'a')}});
    startProxy();
    EXPECT_EQ(fetchFailure(0, 99), QStringLiteral("media certificate refused"));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(server.connectionCount(), 1);

    // Another host is left to the system's validation alone.
    ApiPins::setPinSet({QStringLiteral("api.example"), {QByteArray(64, 'a')}});
    // The same running proxy now succeeds, so the pin set is read when a connection is made and
    // not copied at start. The test certificate is still accepted through the proxy's own SSL
    // configuration.
    EXPECT_TRUE(blockingWait(proxy->_fetchRange(0, 99)) == mediaBytes(0, 99));
}

TEST_F(StreamProxyTest, SeventhGetWaitsForAFreeSlot)
{
    // Read by the handler as each request arrives, so changing it affects later requests and not
    // the ones already held.
    bool holding = true;
    server.handler = [&](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.hold = holding;
        return reply;
    };
    // The gate's give-up must not come while six slow handshakes on a loaded machine are awaited.
    StreamProxyOptions options = fastOptions();
    // 4'000 polls at 5 ms allow about twenty seconds of waiting at the gate.
    options.admissionPolls = 4'000;
    startProxy(options);
    for (int i = 0; i < 7; ++i) {
        // Seven different ranges, 0-99 up to 600-699, so that no request can be answered from what
        // another one stored.
        const QByteArray range = "bytes=" + QByteArray::number(i * 100) + '-' + QByteArray::number(i * 100 + 99);
        startEngine(range);
    }
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 6; }));
    // Forty polls later the seventh still waits at the gate.
    spinFor(milliseconds{200});
    EXPECT_EQ(server.heldCount(), 6);
    EXPECT_EQ(proxy->activeFetches(), 6);

    // Cleared before the release, because the seventh request reaches the host afterwards and
    // would otherwise be held with nobody to let it go.
    holding = false;
    server.releaseHeld();
    for (const auto &request : requests) {
        const EngineAnswer answer = request->wait();
        EXPECT_EQ(answer.status, 206);
        EXPECT_EQ(answer.body.size(), 100);
    }
    EXPECT_EQ(mediaRequests(), 7);
    // The slot is freed when the handler ends, just after the engine has the last byte.
    EXPECT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));
}

TEST_F(StreamProxyTest, SeventhGetProceedsAfterTheLastPoll)
{
    bool holding = true;
    server.handler = [&](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.hold = holding;
        return reply;
    };
    StreamProxyOptions options = fastOptions();
    // Four polls of 5 ms let the seventh request give up waiting after about 20 ms. It then goes
    // ahead over the limit and is not refused, so the active count reaches seven.
    options.admissionPolls = 4;
    startProxy(options);
    for (int i = 0; i < 7; ++i) {
        startEngine("bytes=" + QByteArray::number(i) + "-" + QByteArray::number(i));
    }
    // Admitted past the gate; the HTTP client then queues it for one of its six connections.
    ASSERT_TRUE(spinUntil([&] { return proxy->activeFetches() == 7 && server.heldCount() == 6; }));
    spinFor(milliseconds{100});
    EXPECT_EQ(server.heldCount(), 6);
    holding = false;
    server.releaseHeld();
    for (const auto &request : requests) {
        EXPECT_EQ(request->wait().status, 206);
    }
    EXPECT_EQ(mediaRequests(), 7);
    // The slot is freed when the handler ends, just after the engine has the last byte.
    EXPECT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));
}

TEST_F(StreamProxyTest, EngineLeavingMidRequestFreesItsSlotWithoutAnAnswer)
{
    server.handler = [&](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.hold = true;
        return reply;
    };
    startProxy();
    EngineRequest &leaving = startEngine(QByteArray("bytes=0-99"));
    // The request must already be held by the host before the engine leaves, or the test would
    // cover a departure before the fetch began.
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    leaving.abort();
    // Gives the proxy time to notice the closed connection while the upstream answer is still
    // outstanding.
    spinFor(milliseconds{50});
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));
    // The range fetched for nobody is still cached.
    EXPECT_EQ(proxy->cacheOrder(), QStringList{QStringLiteral("0-99")});
    // Would answer if asked, but the request count stays at one, which proves that the repeat came
    // from the cache.
    server.handler = [this](const RecordedRequest &r) { return mediaSlice(r, mediaLength()); };
    EXPECT_EQ(engine("GET", QByteArray("bytes=0-99")).status, 206);
    EXPECT_EQ(mediaRequests(), 1);
}

TEST_F(StreamProxyTest, CacheServesRepeatsAndZeroFillsWhatItEvicts)
{
    startProxy();
    // Keeps a view of the cached buffer beyond its eviction, to check that the memory itself was
    // overwritten. The inner block makes the byte arrays go out of scope first: while one of them
    // still shares the bytes, the cache does not wipe them.
    std::shared_ptr<const QByteArray> firstBuffer;
    {
        const QByteArray first = blockingWait(proxy->_fetchRange(0, 999));
        // Repeats the range over HTTP, which shows that direct fetches and engine requests use the
        // same cache.
        const QByteArray again = engine("GET", QByteArray("bytes=0-999")).body;
        EXPECT_TRUE(again == first);
        EXPECT_EQ(mediaRequests(), 1);

        // What is handed out shares the cache's bytes without copying them, and a holder that
        // writes to its bytes changes only its own.
        QByteArray handedOut = blockingWait(proxy->_fetchRange(0, 999));
        firstBuffer = proxy->cachedBuffer(QStringLiteral("0-999"));
        ASSERT_TRUE(firstBuffer);
        // Equal addresses prove that no copy was made. The fill() that follows makes handedOut
        // detach, so the cache and the other holder keep their content.
        EXPECT_EQ(firstBuffer->constData(), handedOut.constData());
        handedOut.fill('z');
        EXPECT_TRUE(*firstBuffer == mediaBytes(0, 999));
        EXPECT_TRUE(first == mediaBytes(0, 999));
    }

    // Fifteen more ranges bring the cache to its limit of sixteen without pushing anything out.
    for (qint64 i = 1; i <= 15; ++i) {
        blockingWait(proxy->_fetchRange(i * 1000, i * 1000 + 999));
    }
    EXPECT_EQ(proxy->cacheOrder().size(), 16);
    EXPECT_TRUE(*firstBuffer == mediaBytes(0, 999));

    // The 17th distinct range evicts the first, whose bytes are overwritten.
    blockingWait(proxy->_fetchRange(16'000, 16'999));
    EXPECT_EQ(proxy->cacheOrder().size(), 16);
    EXPECT_EQ(proxy->cacheOrder().front(), QStringLiteral("1000-1999"));
    EXPECT_EQ(proxy->cacheOrder().back(), QStringLiteral("16000-16999"));
    EXPECT_FALSE(proxy->cachedBuffer(QStringLiteral("0-999")));
    EXPECT_EQ(firstBuffer->size(), 1000);
    // The media pattern has four zeros of its own among these bytes, at 71, 322, 573 and 824, so
    // only a count of 1'000 proves the wipe.
    EXPECT_EQ(firstBuffer->count('\0'), 1000);

    // A range still held by a reader when it is evicted keeps its bytes for that reader, and is
    // overwritten once the reader lets it go.
    std::shared_ptr<const QByteArray> heldBuffer = proxy->cachedBuffer(QStringLiteral("1000-1999"));
    // A cache hit does not move the range to the back of the order. It is still the oldest one,
    // and the next new range evicts it although it was just read.
    QByteArray reader = blockingWait(proxy->_fetchRange(1000, 1999));
    blockingWait(proxy->_fetchRange(17'000, 17'999));
    EXPECT_FALSE(proxy->cachedBuffer(QStringLiteral("1000-1999")));
    EXPECT_TRUE(reader == mediaBytes(1000, 1999));
    // Dropping the last share does not wipe anything by itself. The overwrite happens with the
    // next range that is stored, hence the extra fetch before the zeros are counted.
    reader = QByteArray();
    blockingWait(proxy->_fetchRange(18'000, 18'999));
    EXPECT_EQ(heldBuffer->count('\0'), 1000);

    // The first range goes upstream again.
    blockingWait(proxy->_fetchRange(0, 999));
    // Nineteen different ranges, from 0 to 18'999 in steps of a thousand, plus the first one
    // fetched a second time.
    EXPECT_EQ(mediaRequests(), 20);

    // Storing a key again keeps the first copy.
    const std::shared_ptr<const QByteArray> kept = proxy->cachedBuffer(QStringLiteral("0-999"));
    // Keeping the stored buffer means that readers who share it are not affected, and the new
    // bytes are dropped. The shared pointer compared next must be the very same object.
    proxy->_putCache(QStringLiteral("0-999"), QByteArray(1000, 'x'));
    EXPECT_EQ(proxy->cachedBuffer(QStringLiteral("0-999")), kept);
    EXPECT_TRUE(*kept == mediaBytes(0, 999));
}

TEST_F(StreamProxyTest, SameRangeAskedTwiceAtOnceGoesUpstreamTwiceAndIsCachedOnce)
{
    bool holding = true;
    server.handler = [&](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.hold = holding;
        return reply;
    };
    startProxy();
    startEngine(QByteArray("bytes=0-99"));
    startEngine(QByteArray("bytes=0-99"));
    // Both copies have to be upstream at the same moment. If the first were finished earlier, the
    // second would be served from the cache and the count would be one.
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 2; }));
    holding = false;
    server.releaseHeld();
    for (const auto &request : requests) {
        EXPECT_TRUE(request->wait().body == mediaBytes(0, 99));
    }
    EXPECT_EQ(mediaRequests(), 2);
    // The later of the two finds the key already present, so the order lists the range once.
    EXPECT_EQ(proxy->cacheOrder(), QStringList{QStringLiteral("0-99")});
    EXPECT_EQ(engine("GET", QByteArray("bytes=0-99")).status, 206);
    EXPECT_EQ(mediaRequests(), 2);
}

TEST_F(StreamProxyTest, StopWipesTheCacheAndClosesBothSides)
{
    startProxy();
    blockingWait(proxy->_fetchRange(0, 99));
    blockingWait(proxy->_fetchRange(100, 199));
    // These keep the buffers alive after stop(), so the test can see that they were overwritten
    // and not merely released.
    const auto a = proxy->cachedBuffer(QStringLiteral("0-99"));
    const auto b = proxy->cachedBuffer(QStringLiteral("100-199"));
    ASSERT_TRUE(a && b);

    // A range in flight upstream when the proxy stops.
    server.handler = [](const RecordedRequest &) {
        // Its head is held back, so the engine has received nothing when the proxy stops. That is
        // why its status is 0 below and not 206.
        ScriptedReply reply = status(206);
        reply.hold = true;
        return reply;
    };
    EngineRequest &inFlight = startEngine(QByteArray("bytes=500-599"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));

    proxy->stop();
    EXPECT_TRUE(proxy->isStopped());
    // One of these hundred bytes, at offset 71, was zero before, so the full count is what
    // matters.
    EXPECT_EQ(a->count('\0'), 100);
    EXPECT_EQ(b->count('\0'), 100);
    EXPECT_TRUE(proxy->cacheOrder().isEmpty());
    EXPECT_FALSE(proxy->cachedBuffer(QStringLiteral("0-99")));

    // The engine's open connection is dropped and the port no longer answers.
    const EngineAnswer dropped = inFlight.wait();
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    const EngineAnswer refused = engine();
    EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError);
    // A direct fetch after the stop fails with its own message, even for a range that had been in
    // the cache.
    EXPECT_EQ(fetchFailure(0, 99), QStringLiteral("proxy stopped"));
    ASSERT_TRUE(spinUntil([&] { return proxy->activeFetches() == 0; }));

    // A second stop must do nothing. The held upstream reply is released after it and given a
    // moment, so that a late answer meets a proxy that has already stopped.
    proxy->stop();
    EXPECT_TRUE(proxy->isStopped());
    server.releaseHeld();
    spinFor(milliseconds{20});
}

TEST_F(StreamProxyTest, DestroyingTheProxyMidFetchIsSafe)
{
    server.handler = [](const RecordedRequest &) {
        ScriptedReply reply = status(206);
        reply.hold = true;
        return reply;
    };
    startProxy();
    startEngine(QByteArray("bytes=0-9"));
    startEngine(QByteArray("bytes=10-19"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 2; }));
    // Destroyed while two handlers are waiting on the host. Both engine connections have to end
    // with an error, not stay open until a timeout.
    proxy.reset();
    for (const auto &request : requests) {
        EXPECT_NE(request->wait().error, QNetworkReply::NoError);
    }
    // Lets the host answer requests whose proxy is gone, and the short spin leaves time for any
    // callback still queued for it to run.
    server.releaseHeld();
    spinFor(milliseconds{50});
}

TEST_F(StreamProxyTest, WarmUpReadsTheHeadAndChecksTheContainer)
{
    // The warm-up reads the first 262'144 bytes, giving the key "0-262143", or the whole stream if
    // it is shorter, so 1'000 bytes give "0-999".
    struct Case {
        const char *name;
        bool mpegTs;
        qint64 length;
        char firstByte; // 0: the media pattern, which starts with 0x47
        QString failure;
        QString cachedKey;
    };
    const QList<Case> cases{
        {"MPEG-TS", true, kTenMillion, 0, {}, QStringLiteral("0-262143")},
        {"short stream", true, 1'000, 0, {}, QStringLiteral("0-999")},
        // The head is cached before it is examined.
        {"MPEG-TS without sync byte", true, kTenMillion, 'x', QStringLiteral("جریان MPEG-TS معتبر نیست."),
         QStringLiteral("0-262143")},
        {"MP4 first byte not examined", false, kTenMillion, 'x', {}, QStringLiteral("0-262143")},
        {"no length", true, 0, 0, QStringLiteral("طول جریان ویدیو معتبر نیست."), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.isMpegTs = c.mpegTs;
        session.plaintextLength = c.length;
        session.watermarkExtra = 0;
        server.handler = [&c](const RecordedRequest &r) {
            ScriptedReply reply = mediaSlice(r, c.length);
            if (c.firstByte != 0) {
                // Replaces the sync byte that the pattern has at offset 0. The same change passes
                // for MP4, where the first byte is not looked at.
                reply.body[0] = c.firstByte;
            }
            return reply;
        };
        const int before = mediaRequests();
        startProxy();
        try {
            blockingWait(proxy->warmUp());
            // Reached when the warm-up succeeds, so it fails the test for a case that should have
            // ended with an error.
            EXPECT_TRUE(c.failure.isEmpty());
        } catch (const StreamProxyError &e) {
            EXPECT_EQ(e.message(), c.failure);
        }
        // value(0) gives an empty string for an empty cache, which matches the case without a
        // length. That case must not ask the host either.
        EXPECT_EQ(proxy->cacheOrder().value(0), c.cachedKey);
        EXPECT_EQ(mediaRequests() - before, c.length > 0 ? 1 : 0);
    }

    // A failed range fails the warm-up with its own message.
    session.plaintextLength = kTenMillion;
    server.handler = [](const RecordedRequest &) { return status(404); };
    startProxy();
    try {
        blockingWait(proxy->warmUp());
        ADD_FAILURE() << "warm-up passed";
    } catch (const StreamProxyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("media 404"));
    }
}

namespace {

// A global, because a Qt message handler is a plain function pointer and cannot capture the test's
// list. Null means that no test is collecting and the message is dropped.
QStringList *capturedLines = nullptr;

// Puts the category in front of the text so that a test can tell through which channel a line
// came. While installed it takes the place of the previous handler, so messages are collected and
// not printed.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (capturedLines != nullptr) {
        capturedLines->append(QString::fromUtf8(context.category != nullptr ? context.category : "") + " | " + message);
    }
}

} // namespace

TEST_F(StreamProxyTest, LogLinesNameStatusRangeAndAttemptButNeverATokenOrTheMediaQuery)
{
    QStringList lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    // Makes just the very first request fail with 503. The retry of the same range is then served,
    // and the second range finds its connection closed without an answer.
    int served = 0;
    server.handler = [&](const RecordedRequest &r) {
        ++served;
        if (requestedRange(r).first == 0) {
            return served == 1 ? status(503) : mediaSlice(r, mediaLength());
        }
        return ScriptedReply{200, {}, {}, true};
    };
    startProxy();
    EXPECT_EQ(engine("GET", QByteArray("bytes=0-99")).status, 206);
    EXPECT_EQ(engine("GET", QByteArray("bytes=500-599")).status, 502);

    // The old handler is put back before the checks, so nothing is added to the list while it is
    // read, and the pointer is cleared before the list goes out of scope.
    qInstallMessageHandler(previous);
    capturedLines = nullptr;

    const QString token = QUrlQuery(proxyUrl).queryItemValue(QStringLiteral("t"));
    EXPECT_TRUE(lines.contains(QStringLiteral("default | lms_player upstream media 503 for bytes=0-99 attempt=1")))
        << lines.join(QLatin1Char('\n')).toStdString();
    // Every message is expected twice: once in the default category with "lms_player" in its text,
    // and once in the lms_player category without it.
    EXPECT_TRUE(lines.contains(QStringLiteral("lms_player | upstream media 503 for bytes=0-99 attempt=1")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("default | lms_player stream proxy: media connection failed: RemoteHostClosedError")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("lms_player | stream proxy: media connection failed: RemoteHostClosedError")));
    // Goes through all captured lines, not just those of the proxy, so a secret printed by the
    // client or the network code would be found too.
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("access-1"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("media-secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("gate-1"))) << line.toStdString();
    }
}

// A lesson page's proxy: a range whose link drops (no answer, a reset, a body that stops) is
// tried again after a pause, signed anew, and asks only for what is still missing; the engine
// gets the range whole under the one length it was promised, and hears nothing of the trouble.
TEST_F(StreamProxyTest, ARideOutProxyWaitsForADroppedLinkAndContinuesTheRangeWhereItStopped)
{
    // Counts every request at the server, including those the HTTP client repeats by itself after
    // a reset. The script therefore falls back to normal answers from the third request on.
    int answered = 0;
    server.handler = [this, &answered](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        switch (answered++) {
        case 0:
            reply.stallAfter = 4'096; // the link goes silent in the middle of the body
            break;
        case 1:
            reply = ScriptedReply{200, {}, {}, true}; // then connections are reset
            break;
        default:
            break;
        }
        return reply;
    };
    StreamProxyOptions options = fastOptions();
    options.chunkTimeout = milliseconds{800};
    options.stallNotice = milliseconds{200};
    // Changes a dropped link from a final error into a wait. Its pauses come from outagePause,
    // which gets the number of failures, and not from the back-off of refused requests.
    options.rideOutOutages = true;
    std::vector<int> pauses;
    options.outagePause = [&pauses](int failures) {
        pauses.push_back(failures);
        return milliseconds{20};
    };
    startProxy(options);
    QList<bool> trouble;
    QObject::connect(proxy.get(), &StreamProxyServer::linkTroubleChanged,
                     [&trouble](bool value) { trouble.append(value); });

    // One engine request covers the whole episode: 4'096 bytes from the first attempt and the
    // other 95'904 from a later one, under the single Content-Length of 100'000 sent at the start.
    const EngineAnswer whole = engine("GET", QByteArray("bytes=0-99999"));
    EXPECT_EQ(whole.error, QNetworkReply::NoError);
    EXPECT_EQ(whole.status, 206);
    EXPECT_TRUE(whole.body == mediaBytes(0, 99'999));
    EXPECT_EQ(whole.header("Content-Length"), "100000");
    ASSERT_FALSE(trouble.isEmpty());
    EXPECT_TRUE(trouble.constFirst());
    EXPECT_FALSE(trouble.constLast());
    // In trouble from the silence until the rest arrives: the reset connection between does not
    // end it for a moment.
    EXPECT_EQ(trouble, (QList<bool>{true, false}));
    // The engine can hold the last byte a moment before the proxy stores the range.
    EXPECT_TRUE(spinUntil([&] { return proxy->cacheOrder().contains(QStringLiteral("0-99999")); }));
    EXPECT_FALSE(proxy->linkTrouble());
    ASSERT_FALSE(pauses.empty());
    // The count of failures starts at 1. The number of pauses is left open, since the HTTP client
    // may repair the reset by itself before the proxy notices.
    EXPECT_EQ(pauses.front(), 1);
    EXPECT_TRUE(backOffs.empty()) << "a dropped link spends none of the range's attempts";

    // Every attempt is signed anew; the ones after the silent body ask only for the rest.
    QSet<QByteArray> nonces;
    QList<QByteArray> ranges;
    for (const RecordedRequest &r : server.requests()) {
        if (r.target.startsWith("/media/")) {
            EXPECT_TRUE(signatureValid(r, "gate-1"));
            nonces.insert(r.headers.value("X-Tarnik-Nonce").value_or(""));
            ranges.append(r.headers.value("range").value_or(""));
        }
    }
    // (The HTTP client resends a request whose connection closed unanswered by itself, with the
    // same headers; each attempt of the proxy has its own nonce.)
    EXPECT_EQ(nonces.size(), proxy->upstreamLog().size());
    // At least the stalled request, the one that was reset and the one that finished the range.
    // Repeats by the HTTP client can add more, so the number is not fixed.
    ASSERT_GE(ranges.size(), 3);
    EXPECT_EQ(ranges.front(), "bytes=0-99999");
    // Bytes 0 to 4'095 had already arrived, so the rest begins at 4'096 while the end stays that
    // of the original range.
    EXPECT_EQ(ranges.back(), "bytes=4096-99999");
}

// Without riding out outages (the proxy outside a lesson page) the failures stay final.
TEST_F(StreamProxyTest, DefaultProxyStillEndsARangeOnAConnectionError)
{
    server.handler = [](const RecordedRequest &) { return ScriptedReply{200, {}, {}, true}; };
    startProxy();
    EXPECT_EQ(fetchFailure(0, 99), QStringLiteral("media connection failed: RemoteHostClosedError"));
    EXPECT_FALSE(proxy->linkTrouble());
}

// While the engine reads a range, the next one is fetched into the cache, so the engine's next
// request needs no upstream round trip; a request elsewhere cancels a read-ahead it does not need.
TEST_F(StreamProxyTest, ReadAheadFetchesTheNextRangeAndAFarRequestCancelsIt)
{
    constexpr qint64 kSpan = 2'621'440;
    // Three spans are 7'864'320, so the fourth range runs from there to 9'999'999 and is shorter
    // than the others. Holding it at the host leaves its read-ahead hanging.
    const QByteArray heldFrom = "bytes=" + QByteArray::number(3 * kSpan) + '-';
    server.handler = [this, heldFrom](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.keepAlive = true;
        reply.hold = r.headers.value("range").value_or("").startsWith(heldFrom);
        return reply;
    };
    StreamProxyOptions options = fastOptions();
    options.readAhead = true;
    startProxy(options);

    const EngineAnswer first = engine("GET", QByteArray("bytes=0-"));
    ASSERT_EQ(first.status, 206);
    const QString secondKey = QStringLiteral("%1-%2").arg(kSpan).arg(2 * kSpan - 1);
    // Waits for the second range to be stored completely. Asked for earlier, it would still be on
    // its way and could not count as answered from the cache.
    ASSERT_TRUE(spinUntil([&] { return proxy->cacheOrder().contains(secondKey); }));
    const int upstreamBefore = mediaRequests();
    const EngineAnswer second = engine("GET", "bytes=" + QByteArray::number(kSpan) + '-');
    EXPECT_EQ(second.status, 206);
    EXPECT_TRUE(second.body == mediaBytes(kSpan, 2 * kSpan - 1));
    ASSERT_FALSE(proxy->engineLog().isEmpty());
    EXPECT_TRUE(proxy->engineLog().constLast().flag) << "answered from the cache";
    // The flag has a different meaning in each log: in the engine's log it marks an answer from
    // the cache, in the upstream log a fetch made as read-ahead.
    const QList<StreamProxyServer::RangeEvent> upstream = proxy->upstreamLog();
    const auto ahead = std::find_if(upstream.cbegin(), upstream.cend(),
                                    [&](const auto &fetch) { return fetch.flag && fetch.first == kSpan; });
    ASSERT_NE(ahead, upstream.cend());
    // The read-ahead has to be logged before the engine's own request, which rules out that the
    // request itself caused the fetch.
    EXPECT_LT(ahead->atMs, proxy->engineLog().constLast().atMs);
    // The third range went upstream as the read-ahead of the second, not for the engine.
    ASSERT_TRUE(spinUntil([&] { return mediaRequests() == upstreamBefore + 1; }));

    // The fourth range's read-ahead hangs on the media host; the engine then jumps back near the
    // start: the hanging read-ahead is cancelled and never lands in the cache.
    const EngineAnswer third = engine("GET", "bytes=" + QByteArray::number(2 * kSpan) + '-');
    EXPECT_EQ(third.status, 206);
    // Makes sure that the fourth range has really gone upstream before the jump back. Otherwise
    // there would be nothing to cancel.
    ASSERT_TRUE(spinUntil([&] { return proxy->upstreamLog().constLast().first == 3 * kSpan; }));
    const EngineAnswer back = engine("GET", QByteArray("bytes=100-199"));
    EXPECT_TRUE(back.body == mediaBytes(100, 199));
    // The held answer is let go only now, and the wait gives it time to arrive, so its absence
    // from the cache comes from the cancelling and not from the hold.
    server.releaseHeld();
    spinFor(milliseconds{300});
    EXPECT_FALSE(proxy->cacheOrder().contains(QStringLiteral("%1-%2").arg(3 * kSpan).arg(mediaLength() - 1)));
}

// The engine's first range starts with the head the warm-up read: those bytes do not cross the
// link again, the media host is asked only for the rest, and the engine gets the whole range.
TEST_F(StreamProxyTest, TheEnginesFirstRangeReusesTheWarmUpHead)
{
    constexpr qint64 kSpan = 2'621'440;
    constexpr qint64 kHead = 262'144;
    server.handler = [this](const RecordedRequest &r) {
        ScriptedReply reply = mediaSlice(r, mediaLength());
        reply.keepAlive = true;
        return reply;
    };
    startProxy();
    blockingWait(proxy->warmUp());
    // Taken after the warm-up, so the count below covers what the engine's request adds.
    const int before = mediaRequests();

    const EngineAnswer first = engine("GET", QByteArray("bytes=0-"));
    ASSERT_EQ(first.status, 206);
    EXPECT_EQ(first.body.size(), kSpan);
    EXPECT_TRUE(first.body == mediaBytes(0, kSpan - 1));
    // One request for the missing part, bytes 262'144 to 2'621'439. A second one would mean that
    // the head was fetched again.
    EXPECT_EQ(mediaRequests(), before + 1);
    EXPECT_EQ(server.requests().constLast().headers.value("range").value_or(""),
              "bytes=" + QByteArray::number(kHead) + '-' + QByteArray::number(kSpan - 1));
    // The whole range is cached for the next reader, not only the part that came now. The engine
    // can hold the last byte a moment before the proxy has stored the range.
    const QString key = QStringLiteral("0-%1").arg(kSpan - 1);
    ASSERT_TRUE(spinUntil([&] { return proxy->cachedBuffer(key) != nullptr; }));
    const std::shared_ptr<const QByteArray> cached = proxy->cachedBuffer(key);
    EXPECT_TRUE(*cached == mediaBytes(0, kSpan - 1));
}

// A media host that refuses every connection: the link counts as in trouble from the first
// refusal on, without a moment's end at each retry (the waiting sentence would blink).
TEST_F(StreamProxyTest, RefusedConnectionsKeepTheLinkInTroubleWithoutABlink)
{
    // Finds a port where nobody listens: the probe gets a free one from the system and closes it
    // at the end of the block, so later connections are refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    session.mediaUrl = QStringLiteral("https://localhost:%1/media/lesson-7.ts").arg(closedPort);
    StreamProxyOptions options = fastOptions();
    options.rideOutOutages = true;
    int failures = 0;
    // Remembers how many failures have been reported, which the test uses to wait until several
    // retries have taken place.
    options.outagePause = [&failures](int made) {
        failures = made;
        return milliseconds{20};
    };
    startProxy(options);
    QList<bool> trouble;
    QObject::connect(proxy.get(), &StreamProxyServer::linkTroubleChanged,
                     [&trouble](bool value) { trouble.append(value); });

    startEngine(QByteArray("bytes=0-99"));
    ASSERT_TRUE(spinUntil([&] { return failures >= 4; }));
    // After four failures the signal has still been sent once, with true. A switch back to false
    // at each retry would have added entries to this list.
    EXPECT_EQ(trouble, QList<bool>{true});
    EXPECT_TRUE(proxy->linkTrouble());
    // The range would go on retrying, as the port stays closed. Stopping here ends it while the
    // variables captured by the two callbacks still exist.
    proxy->stop();
}

// The connection a lesson page opens while it asks for the session carries the first range, and
// only when the host shows the pinned key: a refused handshake leaves nothing for a range to use.
TEST_F(StreamProxyTest, AConnectionOpenedEarlyCarriesTheFirstRangeOnlyForThePinnedKey)
{
    struct Case {
        const char *what;
        bool pinned;
    };
    // The same steps with the right and the wrong pin. Each case gets a network manager of its
    // own, so a connection from the first cannot help the second.
    for (const Case c : {Case{"the pinned key", true}, Case{"another key", false}}) {
        SCOPED_TRACE(c.what);
        ApiPins::setPinSet({QStringLiteral("localhost"), {c.pinned ? certs.pin : QByteArray(64, 'a')}});
        server.handler = [this](const RecordedRequest &r) {
            ScriptedReply reply = mediaSlice(r, mediaLength());
            reply.keepAlive = true;
            return reply;
        };
        const auto upstream = std::make_shared<QNetworkAccessManager>();
        // Puts the pin check on a manager that the test created itself, before it opens any
        // connection.
        ApiPins::guard(upstream.get());
        const int connectionsBefore = server.connectionCount();
        const int requestsBefore = mediaRequests();

        StreamProxyServer::openConnectionEarly(
            *upstream, QUrl(QStringLiteral("https://localhost:%1").arg(server.port())), certs.clientConfiguration());
        // The server counts the connection before the handshake is decided, so this holds for the
        // wrong key as well.
        ASSERT_TRUE(spinUntil([&] { return server.connectionCount() == connectionsBefore + 1; }));
        // The handshake ends, or is refused, before the first range is asked for.
        spinFor(milliseconds{300});
        StreamProxyOptions options = fastOptions();
        // The proxy must use the very manager that opened the connection, since an open connection
        // can be reused only within the manager that holds it.
        options.upstream = upstream;
        startProxy(options);
        if (c.pinned) {
            blockingWait(proxy->warmUp());
            EXPECT_EQ(server.connectionCount(), connectionsBefore + 1) << "the range opened a connection of its own";
            EXPECT_EQ(mediaRequests(), requestsBefore + 1);
        } else {
            // With the wrong key there is no usable connection, and the proxy's own attempt is
            // refused too, so no request is counted at the host.
            EXPECT_THROW(blockingWait(proxy->warmUp()), StreamProxyError);
            EXPECT_EQ(mediaRequests(), requestsBefore) << "a range reached a host with another key";
        }
        proxy.reset();
    }
}
