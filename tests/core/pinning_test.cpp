/*
 * Checks certificate pinning from the DER parser up to live TLS connections. The lower tests feed
 * hand-built elements and certificates made with the openssl command line to DerReader and
 * CertSpki, then compare the bytes, digests or error texts that come back. The upper tests replace
 * the process-wide pin set of ApiPins and ask for decisions by host and certificate, or fetch from
 * a loopback TLS server whose certificate passes ordinary validation. Because that pin set is
 * shared, each fixture that changes it saves it in SetUp and puts it back in TearDown. The openssl
 * runs exchange keys, requests and certificates as files in the test's HOME.
 */
#include "TestMain.h"
#include "errors/Errors.h"
#include "lms/BuildConfig.h"
#include "pinning/ApiPins.h"
#include "pinning/CertSpki.h"
#include "pinning/DerReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <optional>

using namespace lms;

namespace {

// Runs the openssl command line in the test's HOME; the reference the parser is checked against.
QByteArray openssl(const QStringList &args, const QByteArray &input = {})
{
    // The write channel is closed after the input so that a command reading standard input sees
    // its end; otherwise it would wait until the 60-second limit. Failures are recorded with
    // EXPECT because the ASSERT macros need a function returning void, so a failed run still
    // returns whatever was printed and callers must check for empty results.
    QProcess process;
    process.setWorkingDirectory(test::homeDir());
    process.start(QStringLiteral("openssl"), args);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(process.exitCode(), 0) << args.join(QLatin1Char(' ')).toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A file that cannot be opened records a failure and yields an empty array, which is why users of
// the result check it before relying on it.
QByteArray readHomeFile(const QString &name)
{
    QFile file(test::homeDir() + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list) {
        out << QString::fromUtf8(a);
    }
    return out;
}

// Certificates made once per test process with the openssl command line.
struct TestCerts {
    QByteArray ec; // self-signed, EC P-256, version 3
    QByteArray rsa; // self-signed, RSA 2048, version 3
    QByteArray v1; // self-signed from a request without extensions: no explicit version element
};

// The function-local static runs the lambda on first use only, so tests that need no certificates
// do not pay for key generation, and those that do share the same keys. Comparisons between a pin
// and a certificate depend on that: a second generation would give other keys.
const TestCerts &certs()
{
    static const TestCerts made = [] {
        TestCerts c;
        openssl(args({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                      "2", "-subj", "/CN=api.test", "-keyout", "ec.key", "-outform", "DER", "-out", "ec.der"}));
        openssl(args({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=api.test", "-keyout",
                      "rsa.key", "-outform", "DER", "-out", "rsa.der"}));
        openssl(args({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                      "/CN=old.test", "-keyout", "v1.key", "-out", "v1.csr"}));
        openssl(args({"x509", "-req", "-in", "v1.csr", "-signkey", "v1.key", "-days", "2", "-outform", "DER", "-out",
                      "v1.der"}));
        // The files are read only after the commands have finished, since openssl() waits for each
        // process to exit.
        c.ec = readHomeFile(QStringLiteral("ec.der"));
        c.rsa = readHomeFile(QStringLiteral("rsa.der"));
        c.v1 = readHomeFile(QStringLiteral("v1.der"));
        return c;
    }();
    return made;
}

// The DER SubjectPublicKeyInfo as openssl sees it.
QByteArray opensslSpki(const QByteArray &der)
{
    // The first command can only print the key as PEM, so a second one converts it to DER, the
    // form CertSpki::extract returns.
    const QByteArray pem = openssl(args({"x509", "-inform", "DER", "-pubkey", "-noout"}), der);
    return openssl(args({"pkey", "-pubin", "-outform", "DER"}), pem);
}

QByteArray opensslSha256Hex(const QByteArray &bytes)
{
    // With -r the output is the hex digest, a space and then the input's name, so the part before
    // the first space is the digest alone.
    return openssl(args({"dgst", "-sha256", "-r"}), bytes).split(' ').first();
}

// Takes int so that values above 0x7F can be written in a braced list without a narrowing error;
// each is then cut to one byte.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list) {
        out.append(static_cast<char>(b));
    }
    return out;
}

// One DER element with a definite length in the shortest form.
QByteArray tlv(std::uint8_t tag, const QByteArray &content)
{
    QByteArray out(1, static_cast<char>(tag));
    const auto size = static_cast<quint32>(content.size());
    // Below 128 the length fits in a single octet. From 128 on, the first octet is 0x80 plus the
    // number of length octets that follow: 200 content bytes give 81 C8, and 300 give 82 01 2C.
    if (size < 0x80) {
        out.append(static_cast<char>(size));
    } else {
        QByteArray lengthOctets;
        // Takes the lowest byte first and prepends it, which leaves the octets in big-endian order
        // without leading zeros. For 300 (0x012C) it prepends 2C, then 01.
        for (quint32 rest = size; rest != 0; rest >>= 8U) {
            lengthOctets.prepend(static_cast<char>(rest & 0xFFU));
        }
        out.append(static_cast<char>(0x80 | lengthOctets.size()));
        out.append(lengthOctets);
    }
    return out + content;
}

// Tag and content are kept apart, without a length, so that a test can swap a tag and still get
// correct lengths when certificate() encodes the result.
struct Field {
    std::uint8_t tag;
    QByteArray content;
};

// Must stay above kSpkiContent, which is built from it: constants in one source file are
// initialised in the order they are defined.
const QByteArray kOid = tlv(0x06, bytes({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}));
const QByteArray kSpkiContent = tlv(0x30, kOid) + tlv(0x03, bytes({0x00, 0x04, 0x11, 0x22, 0x33}));

// The fields of a small tbsCertificate, in order: [version,] serialNumber, signature, issuer,
// validity, subject, subjectPublicKeyInfo, extensions.
QList<Field> tbsFields(bool withVersion)
{
    // With the version, the indexes run from 0 for the version to 7 for the extensions, so the
    // serial number is 1 and the public key 6. Without it every index drops by one; the tests that
    // pick fields by index therefore pass true.
    QList<Field> fields;
    if (withVersion) {
        // The version is wrapped in an explicit context tag, 0xA0, around an INTEGER. The value 2
        // stands for version 3, as X.509 counts versions from zero.
        fields.append({0xA0, tlv(0x02, bytes({0x02}))});
    }
    fields.append({0x02, bytes({0x01, 0x23})});
    fields.append({0x30, kOid});
    fields.append({0x30, tlv(0x31, tlv(0x30, kOid + tlv(0x0C, "issuer")))});
    fields.append({0x30, tlv(0x17, "260101000000Z") + tlv(0x17, "270101000000Z")});
    fields.append({0x30, tlv(0x31, tlv(0x30, kOid + tlv(0x0C, "subject")))});
    fields.append({0x30, kSpkiContent});
    fields.append({0xA3, tlv(0x30, QByteArray())});
    return fields;
}

// Wraps the fields as tbsCertificate and appends a token algorithm and signature, enough for the
// structure but not for verification. The two tag parameters let a test spoil the inner or the
// outer SEQUENCE while all lengths remain consistent.
QByteArray certificate(const QList<Field> &fields, std::uint8_t tbsTag = 0x30, std::uint8_t certTag = 0x30)
{
    QByteArray tbs;
    for (const Field &f : fields) {
        tbs += tlv(f.tag, f.content);
    }
    return tlv(certTag, tlv(tbsTag, tbs) + tlv(0x30, kOid) + tlv(0x03, bytes({0x00, 0x01})));
}

// Returns nothing when the action does not throw, so comparing the result with a text fails both
// for a missing error and for a wrong one. Exceptions of other types pass through and fail the
// test.
std::optional<QString> formatErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const FormatError &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

// Each row is read as one node from a fresh reader. Rows with an error text expect a FormatError
// and skip the node checks, so their tag of -1 is never compared.
TEST(DerReader, ReadsElementsAndRefusesBadLengths)
{
    struct Case {
        const char *name;
        QByteArray input;
        int tag; // expected tag of the first node, or -1 when reading fails
        QByteArray content; // expected content
        const char *error;
    };
    const QByteArray twoHundred(200, 'x');
    // In 04 81 C8 the octet 81 announces one length octet, and C8 makes the length 200. In 04 82
    // 00 01 09 two length octets give 1, which shows that a longer than necessary length is
    // accepted. Four length octets are still read, so FF FF FF FF fails for lack of content, while
    // five are refused outright.
    const Case cases[] = {
        {"short form", bytes({0x04, 0x02, 0xAA, 0xBB, 0x05, 0x00}), 0x04, bytes({0xAA, 0xBB}), nullptr},
        {"empty content", bytes({0x05, 0x00}), 0x05, {}, nullptr},
        {"tag byte taken whole", bytes({0xA0, 0x01, 0x07}), 0xA0, bytes({0x07}), nullptr},
        {"long form one octet", bytes({0x04, 0x81, 0xC8}) + twoHundred, 0x04, twoHundred, nullptr},
        {"long form leading zero", bytes({0x04, 0x82, 0x00, 0x01, 0x09}), 0x04, bytes({0x09}), nullptr},
        {"nothing", {}, -1, {}, "Unexpected end of DER"},
        {"tag only", bytes({0x30}), -1, {}, "Missing DER length"},
        {"indefinite", bytes({0x30, 0x80, 0x00, 0x00}), -1, {}, "Invalid DER length"},
        {"five length octets", bytes({0x30, 0x85, 0, 0, 0, 0, 1, 0}), -1, {}, "Invalid DER length"},
        {"length octets cut", bytes({0x30, 0x82, 0x01}), -1, {}, "Invalid DER length"},
        {"content cut", bytes({0x04, 0x03, 0x01, 0x02}), -1, {}, "DER content overflows"},
        {"huge length", bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), -1, {}, "DER content overflows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DerReader reader(c.input);
        if (c.error != nullptr) {
            EXPECT_EQ(formatErrorOf([&] { reader.readNode(); }), QString::fromLatin1(c.error));
            continue;
        }
        const DerNode node = reader.readNode();
        EXPECT_EQ(node.tag, c.tag);
        EXPECT_EQ(node.content.toByteArray(), c.content);
        // The reader started at 0, so its position after one node is the size of that node with
        // its header. In the first row that is 4, which leaves the following 05 00 out of the
        // encoded bytes.
        EXPECT_EQ(node.encoded.toByteArray(), c.input.left(reader.position()));
        EXPECT_TRUE(node.encoded.toByteArray().endsWith(c.content));
    }
}

// Reading a SEQUENCE moves past its whole content, so the next read returns its sibling and not
// its child. The nested element is visible only as the content of its parent.
TEST(DerReader, WalksConsecutiveElementsToTheEnd)
{
    const QByteArray input = tlv(0x02, bytes({0x05})) + tlv(0x30, tlv(0x05, {})) + tlv(0x04, QByteArray(300, 'z'));
    DerReader reader(input);
    EXPECT_EQ(reader.readNode().tag, 0x02);
    const DerNode sequence = reader.readNode();
    EXPECT_EQ(sequence.tag, 0x30);
    EXPECT_EQ(sequence.content.toByteArray(), bytes({0x05, 0x00}));
    const DerNode octets = reader.readNode();
    EXPECT_EQ(octets.content.size(), 300);
    // 300 content bytes need the header 04 82 01 2C, four bytes, hence 304 in total.
    EXPECT_EQ(octets.encoded.size(), 304);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(formatErrorOf([&] { reader.readNode(); }), QStringLiteral("Unexpected end of DER"));
}

// Compares the extracted key and its digest with what openssl derives from the same certificate,
// for two key types and for a certificate without a version element.
TEST(CertSpki, AgreesWithOpensslOnRealCertificates)
{
    struct Case {
        const char *name;
        QByteArray der;
    };
    const Case cases[] = {{"EC", certs().ec}, {"RSA", certs().rsa}, {"version 1", certs().v1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty certificate or reference means an openssl step failed. Stopping here avoids a
        // comparison in which both sides could be empty.
        ASSERT_FALSE(c.der.isEmpty());
        const QByteArray reference = opensslSpki(c.der);
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(CertSpki::extract(c.der), reference);
        const QByteArray hex = CertSpki::sha256Hex(c.der);
        EXPECT_EQ(hex, opensslSha256Hex(reference));
        // The digest must be lower-case hex of full length, since pins are written in the same
        // form.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(hex)).hasMatch());
    }
    // The version 1 case is only worth something if openssl really left the version out.
    DerReader outer(certs().v1);
    // Descends two levels, from Certificate to tbsCertificate to its fields. The first field then
    // has tag 0x02, the serial number; an explicit version would show 0xA0 instead.
    DerReader inCertificate(outer.readNode().content);
    DerReader fields(inCertificate.readNode().content);
    EXPECT_EQ(fields.readNode().tag, 0x02);
}

// The expected value includes the SEQUENCE header, because the pin is a digest over the complete
// SubjectPublicKeyInfo element and not just over its content.
TEST(CertSpki, ExtractsTheWholeElementWithOrWithoutVersion)
{
    for (bool withVersion : {true, false}) {
        SCOPED_TRACE(withVersion ? "with version" : "without version");
        EXPECT_EQ(CertSpki::extract(certificate(tbsFields(withVersion))), tlv(0x30, kSpkiContent));
    }
}

// A wrong tag must be reported with the name of the field where parsing stopped, which also proves
// that the fields are consumed in the right order. The messages print the expected tag in hex
// without padding, so 0x02 appears as 0x2.
TEST(CertSpki, StructureMismatchesNameTheField)
{
    struct Case {
        int field; // index into tbsFields(true) whose tag is replaced
        std::uint8_t tag;
        const char *error;
    };
    const Case cases[] = {
        {1, 0x30, "Expected serialNumber tag 0x2"}, {2, 0x31, "Expected signature tag 0x30"},
        {3, 0x31, "Expected issuer tag 0x30"},      {4, 0x02, "Expected validity tag 0x30"},
        {5, 0x04, "Expected subject tag 0x30"},     {6, 0xA3, "Expected subjectPublicKeyInfo tag 0x30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        // A new list for each row keeps the tag replaced in one row from spoiling the next.
        QList<Field> fields = tbsFields(true);
        fields[c.field].tag = c.tag;
        EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(certificate(fields)); }), QString::fromLatin1(c.error));
    }

    // The first of these two calls spoils only the outer tag and the second only the inner one, as
    // the parameters of certificate() come in the order tbsTag, certTag.
    EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(certificate(tbsFields(true), 0x30, 0x31)); }),
              QStringLiteral("Certificate is not a SEQUENCE"));
    EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(certificate(tbsFields(true), 0x31)); }),
              QStringLiteral("tbsCertificate is not a SEQUENCE"));
    // A version element followed by nothing, and a tbsCertificate that stops after the subject.
    QList<Field> versionOnly = tbsFields(true).mid(0, 1);
    EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(certificate(versionOnly)); }),
              QStringLiteral("Unexpected end of DER"));
    // Indexes 0 to 5 are the version up to the subject, so the parser runs out of input exactly
    // where it looks for the key.
    QList<Field> noKey = tbsFields(true).mid(0, 6);
    EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(certificate(noKey)); }), QStringLiteral("Unexpected end of DER"));
}

TEST(CertSpki, CertificateCutInsideTheSubjectOverflows)
{
    const QByteArray der = certs().ec;
    // The self-signed name appears twice; the second time it is the subject.
    const qsizetype subjectName = der.lastIndexOf("api.test");
    ASSERT_GT(subjectName, der.indexOf("api.test"));
    // Keeps only "api" of the subject name. The lengths at the front still describe the complete
    // certificate, so they claim more bytes than are left.
    const QByteArray cut = der.left(subjectName + 3);
    EXPECT_EQ(formatErrorOf([&] { CertSpki::extract(cut); }), QStringLiteral("DER content overflows"));
}

// Pins the EC test certificate for api.test during each test. The RSA certificate then serves as a
// valid certificate with the wrong key.
class ApiPinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ApiPins::pinSet();
        ApiPins::setPinSet({QStringLiteral("api.test"), {CertSpki::sha256Hex(certs().ec)}});
    }
    void TearDown() override { ApiPins::setPinSet(saved); }
    PinSet saved;
};

// For the pinned host the certificate must parse and its key digest must match; a missing, cut or
// unreadable one is refused as a result of false, without an exception reaching the caller. For
// other hosts the certificate is not considered at all, so even an empty one is accepted.
TEST_F(ApiPinsTest, OnlyThePinnedHostIsCheckedAndOnlyThePinnedKeyPasses)
{
    const QByteArray cut = certs().ec.left(certs().ec.lastIndexOf("api.test") + 3);
    struct Case {
        const char *name;
        const char *host;
        QByteArray der;
        bool accepted;
    };
    const Case cases[] = {
        {"pinned key", "api.test", certs().ec, true},
        {"unpinned key", "api.test", certs().rsa, false},
        {"no certificate", "api.test", {}, false},
        {"cut certificate", "api.test", cut, false},
        {"garbage", "api.test", "not a certificate", false},
        {"unpinned key, other host", "cdn.test", certs().rsa, true},
        {"no certificate, other host", "cdn.test", {}, true},
        {"host differs in case", "API.test", certs().rsa, true},
        {"host with trailing dot", "api.test.", certs().rsa, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApiPins::allowsConnection(QString::fromLatin1(c.host), c.der), c.accepted);
    }
    EXPECT_TRUE(ApiPins::shouldPin(QStringLiteral("api.test")));
    EXPECT_FALSE(ApiPins::shouldPin(QStringLiteral("API.TEST")));
}

// Only the host changes and the pinned keys stay: the EC key is still accepted under the new name,
// while the old name is no longer checked.
TEST_F(ApiPinsTest, MovingThePinnedHostMovesTheCheck)
{
    ApiPins::setPinnedHost(QStringLiteral("next.test"));
    EXPECT_TRUE(ApiPins::allowsConnection(QStringLiteral("api.test"), certs().rsa));
    EXPECT_FALSE(ApiPins::allowsConnection(QStringLiteral("next.test"), certs().rsa));
    EXPECT_TRUE(ApiPins::allowsConnection(QStringLiteral("next.test"), certs().ec));
}

TEST(ApiPinsBuild, DefaultPinAdmitsTheDevelopmentServer)
{
    // Without a development CA there is no server certificate to compare with, so the test is
    // skipped instead of failing.
    if (build::extraCaFile.empty()) {
        GTEST_SKIP() << "no development certificates in this build";
    }
    // Sees the pins of the build only because the fixtures restore the set after each of their
    // tests.
    const PinSet pins = ApiPins::pinSet();
    EXPECT_EQ(pins.host, QUrl(QString::fromUtf8(build::apiBaseUrl.data())).host());
    ASSERT_EQ(pins.pins.size(), 1);

    const QString caFile = QString::fromUtf8(build::extraCaFile.data(), qsizetype(build::extraCaFile.size()));
    // The server's certificate is expected in the same directory as the CA file.
    QFile pem(QFileInfo(caFile).dir().filePath(QStringLiteral("server.pem")));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QByteArray der = QSslCertificate(pem.readAll()).toDer();
    EXPECT_TRUE(ApiPins::allowsConnection(pins.host, der));
    EXPECT_FALSE(ApiPins::allowsConnection(pins.host, certs().ec));
}

namespace {

// A TLS server on loopback that answers every request with "hello" and records what it read.
class TlsServer : public QTcpServer {
public:
    explicit TlsServer(QSslConfiguration config) : m_config(std::move(config)) { }

    // Holds decrypted request bytes and accumulates across connections, so it stays empty when a
    // client leaves after the handshake without sending a request.
    QByteArray received;
    bool peerClosed = false;

    void waitForPeerClose()
    {
        QEventLoop loop;
        // The flag is tested before entering the loop because the disconnect may already have been
        // handled, and then nothing would end the loop. The callback refers to the local loop, so
        // it is cleared before that loop goes out of scope.
        m_onClose = [&loop] { loop.quit(); };
        if (!peerClosed) {
            loop.exec();
        }
        m_onClose = nullptr;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server owns the socket, so open connections are destroyed along with it.
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(m_config);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            received += socket->readAll();
            // A request can arrive in several pieces, so the answer waits for the blank line that
            // ends the headers. The server does not close the connection itself; that is left to
            // the client, which peerClosed then records.
            if (received.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                              "Connection: close\r\n\r\nhello");
            }
        });
        connect(socket, &QSslSocket::disconnected, this, [this] {
            peerClosed = true;
            if (m_onClose) {
                m_onClose();
            }
        });
        // Comes last because the handshake needs the certificate and key from the configuration,
        // and the handlers must be connected before data can arrive.
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_config;
    std::function<void()> m_onClose;
};

// Starts a TLS server for localhost before each test and leaves the choice of pins to the test.
// One server can take several connections, so its recorded state must be reset between them.
class PinnedReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ApiPins::pinSet();
        // A CA the client trusts, and a "localhost" certificate from it: the platform's
        // validation passes, so only the pin decides.
        openssl(args({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                      "2", "-subj", "/CN=Test CA", "-keyout", "ca.key", "-out", "ca.pem", "-addext",
                      "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}));
        openssl(args({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                      "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"}));
        QFile ext(test::homeDir() + QStringLiteral("/server.ext"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n");
        // Closing flushes the text to disk before openssl reads the file. The subjectAltName in it
        // is what lets the host name check for localhost pass.
        ext.close();
        openssl(args({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-days", "2", "-extfile", "server.ext", "-out", "server.pem"}));
        ca = QSslCertificate(readHomeFile(QStringLiteral("ca.pem")));
        serverCert = QSslCertificate(readHomeFile(QStringLiteral("server.pem")));
        ASSERT_FALSE(ca.isNull());
        ASSERT_FALSE(serverCert.isNull());

        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(serverCert);
        config.setPrivateKey(QSslKey(readHomeFile(QStringLiteral("server.key")), QSsl::Ec));
        // The server asks for no client certificate; the client still validates the server's.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server = std::make_unique<TlsServer>(config);
        // No port is given, so the system picks a free one, and get() asks the server for it.
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost));
    }
    void TearDown() override { ApiPins::setPinSet(saved); }

    // Selects where the check is attached: to the single reply after the request is made, or to
    // the manager before it.
    enum class Guard { reply, manager };

    // A GET through a fresh manager, guarded like every client of ours; answers the finished reply.
    QNetworkReply *get(QNetworkAccessManager &manager, Guard guard = Guard::reply)
    {
        if (guard == Guard::manager) {
            ApiPins::guard(&manager);
        }
        QNetworkRequest request(QUrl(QStringLiteral("https://localhost:%1/api/ping").arg(server->serverPort())));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Trusts the test CA for this request only; without it validation would fail before the
        // pin could matter.
        config.setCaCertificates({ca});
        request.setSslConfiguration(config);
        // The test server speaks only HTTP/1.1, so HTTP/2 must not be negotiated.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply *reply = manager.get(request);
        // Attaching after get() is early enough: the server runs on this same thread, so the
        // handshake cannot complete until the event loop below runs.
        if (guard == Guard::reply) {
            ApiPins::guard(reply);
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit the signal again, and entering the loop
        // would then hang.
        if (!reply->isFinished()) {
            loop.exec();
        }
        // The reply is a child of the manager, so callers may use it only while their manager
        // exists.
        return reply;
    }

    PinSet saved;
    QSslCertificate ca;
    QSslCertificate serverCert;
    std::unique_ptr<TlsServer> server;
};

} // namespace

TEST_F(PinnedReplyTest, PinnedKeyGetsItsAnswer)
{
    ApiPins::setPinSet({QStringLiteral("localhost"), {CertSpki::sha256Hex(serverCert.toDer())}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = get(manager);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "hello");
    EXPECT_FALSE(ApiPins::refusedCertificate(reply));
}

// The certificate chain is valid here, so the cancellation can only come from the pin. Waiting for
// the server to see the close matters: checked earlier, an empty record might just mean the bytes
// had not arrived yet.
TEST_F(PinnedReplyTest, OtherKeyIsAbortedBeforeTheRequestIsSent)
{
    ApiPins::setPinSet({QStringLiteral("localhost"), {CertSpki::sha256Hex(certs().ec)}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = get(manager, Guard::reply);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(ApiPins::refusedCertificate(reply));
    server->waitForPeerClose();
    EXPECT_TRUE(server->received.isEmpty()) << server->received.toStdString();
}

// The server's key is not among the pins, so success shows that the pin check was skipped for
// localhost.
TEST_F(PinnedReplyTest, UnpinnedHostIsLeftToNormalValidation)
{
    ApiPins::setPinSet({QStringLiteral("api.test"), {CertSpki::sha256Hex(certs().ec)}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = get(manager);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "hello");
    EXPECT_FALSE(ApiPins::refusedCertificate(reply));
}

TEST_F(PinnedReplyTest, ManagerGuardChecksItsReplies)
{
    ApiPins::setPinSet({QStringLiteral("localhost"), {CertSpki::sha256Hex(serverCert.toDer())}});
    {
        // The inner scope destroys the manager, and with it the connection, which the wait after
        // the block relies on.
        QNetworkAccessManager manager;
        QNetworkReply *reply = get(manager, Guard::manager);
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->readAll(), "hello");
    }
    // The first connection ends with its manager; start the second check from a clean slate.
    server->waitForPeerClose();
    server->received.clear();
    server->peerClosed = false;

    // The server and its certificate stay the same and only the pin changes. The new manager has
    // no open connection to reuse, so a new handshake has to take place.
    ApiPins::setPinSet({QStringLiteral("localhost"), {CertSpki::sha256Hex(certs().ec)}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = get(manager, Guard::manager);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(ApiPins::refusedCertificate(reply));
    server->waitForPeerClose();
    EXPECT_TRUE(server->received.isEmpty()) << server->received.toStdString();
}
