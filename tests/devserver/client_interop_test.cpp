// The client's own signing code against the server's own verification: both were written
// separately, so this is where a disagreement between them shows.
#include "DevServerHarness.h"
#include "signing/AppGate.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace lms::test;

namespace {

// Signs with AppGate but sends through TestClient. The body on the wire and the form to sign are
// separate arguments because a multipart signature is computed from the form's fields, not from
// the encoded bytes.
Reply sendSignedByClient(TestClient &client, const DevServerProcess &server, const QByteArray &method,
                         const QString &path, const QByteArray &body, const lms::RequestBody &formForSign,
                         const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    const QString signPath = lms::AppGate::requestPath(QUrl(server.origin() + path));
    const lms::SignedBody signedBody = lms::AppGate::bodyForSign(formForSign);
    // Before sign-in there is no gate secret, and nullopt tells AppGate so.
    const std::optional<QString> gate
        = client.gateSecret.isEmpty() ? std::nullopt : std::optional<QString>(client.gateSecret);
    QList<QPair<QByteArray, QByteArray>> headers
        = lms::AppGate::signedHeaders(signedBody.bytes, QString::fromLatin1(method), signPath, gate);
    headers.append(extra);
    SignOptions sign;
    // Keeps TestClient from adding its own signature, which would hide a fault in the client's
    // headers.
    sign.omitSigning = true;
    return client.send(method, path, body, sign, headers);
}

} // namespace

TEST(DevServerClientInterop, RequestsSignedByTheClientsAppGateAreAccepted)
{
    DevServerProcess server;
    ASSERT_TRUE(server.started()) << server.startError().toStdString();
    // Must come before the first signed call, which goes to a path that uses the install secret.
    lms::AppGate::setInstallSecret(server.installSecret().toUtf8());
    TestClient client(server);

    const QByteArray sendBody = R"({"phone":"09120000000","client":"user"})";
    EXPECT_EQ(sendSignedByClient(client, server, "POST", QStringLiteral("/api/auth/otp/send"), sendBody,
                                 lms::JsonBody{sendBody})
                  .status,
              200);
    ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));

    // The query is there on purpose: both sides must agree on how it counts in the signed path.
    const Reply catalog = sendSignedByClient(client, server, "GET", QStringLiteral("/api/catalog?x=1"), {}, {});
    EXPECT_EQ(catalog.status, 200);

    const qint64 ticketId = client.send("GET", QStringLiteral("/api/tickets")).json()["data"][0]["id"].get<qint64>();
    // The header text is 16 bytes long, so 17984 filler bytes bring the clip to exactly 18000.
    const QByteArray clip = QByteArray("RIFF....WAVEfmt ") + QByteArray(18000 - 16, '\x01');
    const lms::MultipartForm form{
        {{QStringLiteral("duration_ms"), QStringLiteral("2500")}, {QStringLiteral("body"), QStringLiteral("سلام")}},
        {{QStringLiteral("voice"), clip, QStringLiteral("voice.wav"), QStringLiteral("audio/wav")}}};
    const QByteArray boundary = "----interopBoundary";
    QByteArray multipart;
    // The encoded body must carry the same fields and clip as form, since the signature describes
    // form; a value changed in one place only would break the match.
    for (const auto &field : form.fields) {
        multipart += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field.name.toUtf8()
            + "\"\r\n\r\n" + field.value.toUtf8() + "\r\n";
    }
    multipart += "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"voice\"; filename=\"voice.wav\"\r\nContent-Type: "
          "audio/wav\r\n\r\n"
        + clip + "\r\n--" + boundary + "--\r\n";
    const Reply voice
        = sendSignedByClient(client, server, "POST", QStringLiteral("/api/tickets/%1/messages/voice").arg(ticketId),
                             multipart, form, {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    // The reply body is printed on failure because the status alone does not tell a signing fault
    // from a rejected upload.
    EXPECT_EQ(voice.status, 201) << voice.body.toStdString();
}
