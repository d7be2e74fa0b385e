/*
 * Checks how AppGate signs requests: which secret a path uses, how path and body enter the signed
 * line, and what happens when a secret is missing. The line joins client, timestamp, nonce,
 * method, path and body hash with bars; the tests rebuild it from the returned headers and compare
 * the signature with one from the openssl program, which must therefore be on the search path. The
 * install secret is static state, so the fixture swaps it in and out around each test.
 */
#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "signing/AppGate.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

using namespace lms;

namespace {

// The key is these 64 characters as text, not the 32 bytes they spell; opensslHmac passes the same
// text on.
const QByteArray kInstallSecret = "0f1ea523e31d01c0254141b42fe3715125d047544f0ceb58c39d1500dff5a33a";

// The reference HMAC from the openssl command line, so a fault cannot hide in both sides.
QByteArray opensslHmac(const QByteArray &key, const QByteArray &message)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-hmac"), QString::fromUtf8(key)});
    openssl.write(message);
    // End of input tells openssl that the message is complete. Without it the program would keep
    // reading and the wait below would run into its ten seconds.
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(10000));
    const QString out = QString::fromUtf8(openssl.readAllStandardOutput()).trimmed();
    // openssl prints a label before the digest, so the part after the last space is taken. The
    // trim above matters, or the line break would stay attached to the digest.
    return out.section(QLatin1Char(' '), -1).toUtf8();
}

// Returns the first value whose name matches exactly, case included. A missing header gives an
// empty array, which then fails the caller's comparison.
QByteArray header(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// Saves the install secret and puts it back, since one test empties it and the value is shared by
// the whole process.
class SigningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = AppGate::installSecret();
        AppGate::setInstallSecret(kInstallSecret);
    }
    void TearDown() override { AppGate::setInstallSecret(saved); }
    QByteArray saved;
};

} // namespace

TEST_F(SigningTest, KeyIsChosenByExactPath)
{
    struct Case {
        const char *path;
        bool install;
    };
    // A missing leading slash makes no difference, but a trailing one makes it another path:
    // /api/auth/otp/send/ no longer uses the install secret. The ffmpeg entry works by prefix and
    // needs something below it, so /tools/ffmpeg alone does not count.
    const Case cases[] = {
        {"/api/auth/otp/send", true},  {"api/auth/otp/send", true},    {"/api/auth/otp/send/", false},
        {"/api/auth/bootstrap", true}, {"/api/auth/otp/verify", true}, {"/api/auth/refresh", true},
        {"/api/auth/logout", false},   {"/tools/ffmpeg/x/y.ts", true}, {"/tools/ffmpeg", false},
        {"/api/courses", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppGate::usesInstallSecret(QString::fromLatin1(c.path)), c.install) << c.path;
    }
}

TEST_F(SigningTest, RequestPathIsTheEncodedPathWithoutQuery)
{
    struct Case {
        const char *uri;
        const char *path;
    };
    // Percent-encoding stays as it is in the URL; a decoded path such as "/api/a b" would give a
    // different signed line. An address without a path signs as "/".
    const Case cases[] = {
        {"https://api.test/api/courses?page=2&q=x", "/api/courses"},
        {"https://api.test", "/"},
        {"https://api.test/api/search/%D8%A7%D9%84%D9%81", "/api/search/%D8%A7%D9%84%D9%81"},
        {"https://api.test/api/a%20b", "/api/a%20b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppGate::requestPath(QUrl(QString::fromLatin1(c.uri))), QString::fromLatin1(c.path)) << c.uri;
    }
}

TEST_F(SigningTest, SignedHeadersFollowTheDefaultsAndMatchOpenssl)
{
    const QByteArray body = R"({"mobile":"09120000000"})";
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The method is in lower case and the path has no leading slash on purpose: the line rebuilt
    // below has POST and /api/auth/otp/send, so both are normalised before signing.
    const HeaderList headers
        = AppGate::signedHeaders(body, QStringLiteral("post"), QStringLiteral("api/auth/otp/send"), std::nullopt);

    QList<QByteArray> names;
    for (const auto &h : headers) {
        names << h.first;
    }
    // Compares the whole list, so an extra header or a changed order fails too.
    EXPECT_EQ(names,
              (QList<QByteArray>{"Accept", "User-Agent", "X-Tarnik-Client", "X-Tarnik-Ts", "X-Tarnik-Nonce",
                                 "X-Tarnik-Sign"}));
    EXPECT_EQ(header(headers, "Accept"), "application/json");
    EXPECT_EQ(header(headers, "User-Agent"), "TarnikLMS-User/1.0");
    EXPECT_EQ(header(headers, "X-Tarnik-Client"), "user");

    const qint64 ts = header(headers, "X-Tarnik-Ts").toLongLong();
    // The timestamp is in whole seconds; five seconds of slack keep a slow machine from failing
    // the test.
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, before + 5);
    const QByteArray nonce = header(headers, "X-Tarnik-Nonce");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(nonce)).hasMatch());

    // Time and nonce differ on each call, so they are read back from the headers. The body enters
    // only as the hex of its SHA-256.
    const QByteArray line = "user|" + QByteArray::number(ts) + "|" + nonce + "|POST|/api/auth/otp/send|"
        + crypto::toHex(crypto::sha256(body));
    EXPECT_EQ(header(headers, "X-Tarnik-Sign"), opensslHmac(kInstallSecret, line));
}

TEST_F(SigningTest, SessionPathsUseTheGateSecretAsText)
{
    // The letters outside ASCII show that the gate secret enters the HMAC as its UTF-8 bytes.
    const QString gate = QStringLiteral("gate-سکرت-1");
    const HeaderList headers = AppGate::signedHeaders({}, QStringLiteral("get"), QStringLiteral("/api/courses"), gate);
    // The SHA-256 of zero bytes: a request without a body still puts a hash at the end of the
    // line, not an empty field.
    const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const QByteArray line = "user|" + header(headers, "X-Tarnik-Ts") + "|" + header(headers, "X-Tarnik-Nonce")
        + "|GET|/api/courses|" + emptyHash;
    EXPECT_EQ(header(headers, "X-Tarnik-Sign"), opensslHmac(gate.toUtf8(), line));
}

TEST_F(SigningTest, MissingKeysFailBeforeAnythingIsSigned)
{
    // An absent gate secret and an empty one are refused alike, with the same sentence.
    for (const std::optional<QString> &gate : {std::optional<QString>{}, std::optional<QString>{QString()}}) {
        try {
            AppGate::signedHeaders({}, QStringLiteral("GET"), QStringLiteral("/api/me"), gate);
            FAIL() << "expected a state error";
        } catch (const StateError &e) {
            EXPECT_EQ(e.displayText(), QStringLiteral("Bad state: Session gate secret missing. Sign in again."));
        }
    }
    // A gate secret is passed here, but it does not stand in for the missing install secret on a
    // path that needs the latter.
    AppGate::setInstallSecret({});
    try {
        AppGate::signedHeaders({}, QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), QStringLiteral("g"));
        FAIL() << "expected a state error";
    } catch (const StateError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("LMS_CLIENT_SECRET")));
    }
}

TEST_F(SigningTest, MultipartFormsSignTheirSortedShape)
{
    MultipartForm voice;
    voice.fields = {{QStringLiteral("duration_ms"), QStringLiteral("4210")}};
    voice.files
        = {{QStringLiteral("voice"), QByteArray(18000, 'x'), QStringLiteral("v.m4a"), QStringLiteral("audio/mp4")}};
    // A field signs as name=length and a file as file:name:size, joined by &. So "4210" gives
    // duration_ms=4 and the 18000 bytes give file:voice:18000; file name and media type do not
    // appear.
    const SignedBody voiceBody = AppGate::bodyForSign(voice);
    EXPECT_TRUE(voiceBody.multipart);
    EXPECT_EQ(voiceBody.bytes, "duration_ms=4&file:voice:18000");

    // Lengths count UTF-16 code units of the value, and the texts sort in code-unit order.
    MultipartForm profile;
    profile.fields
        = {{QStringLiteral("name"), QStringLiteral("سارا 😀")}, {QStringLiteral("body"), QStringLiteral("x")}};
    profile.files = {{QStringLiteral("avatar"), QByteArray(3, 'j'), {}, {}}};
    // The name counts seven units: four letters, a space and two for the emoji. It was added first
    // but sorts last, after body and file:avatar.
    EXPECT_EQ(AppGate::bodyForSign(profile).bytes, "body=1&file:avatar:3&name=7");

    // JSON signs as its own bytes, and no body as zero bytes.
    EXPECT_EQ(AppGate::bodyForSign(JsonBody{"{\"a\":1}"}).bytes, "{\"a\":1}");
    const SignedBody none = AppGate::bodyForSign(RequestBody{});
    EXPECT_TRUE(none.bytes.isEmpty());
    EXPECT_FALSE(none.multipart);
}

TEST_F(SigningTest, NoncesAreFreshFixedWidthHex)
{
    // With random values of 32 hex digits, a repeat among 500 is practically ruled out, so a
    // smaller set means the generator repeats itself.
    QSet<QByteArray> seen;
    for (int i = 0; i < 500; ++i) {
        const QByteArray nonce = AppGate::randomHex();
        ASSERT_EQ(nonce.size(), 32);
        ASSERT_EQ(nonce, nonce.toLower());
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 500);
}
