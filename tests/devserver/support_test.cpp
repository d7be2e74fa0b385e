/*
 * Drives a dev server over HTTP as a signed-in student and checks its support tickets, voice
 * messages, avatar and contact routes. The fixture holds the server process and a client bound to
 * it, and signs in before the test body runs, so test bodies begin with an authenticated client.
 * The tests read ids out of JSON replies and build later paths from them, which makes the order of
 * requests matter. Seeded data counts too: the ticket numbers expected here hold only for a server
 * nobody has written to yet.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace lms::test;

namespace {

class DevServerSupport : public ::testing::Test {
protected:
    // Declared before client because client is built from it; members are also destroyed in
    // reverse, so the client goes first.
    DevServerProcess server;
    TestClient client{server};

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start or without a session.
        ASSERT_TRUE(server.started()) << server.startError().toStdString();
        ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    }

    // Asks the server anew on each call, so calling it before and after opening a ticket shows
    // whether the count moved.
    int unread() { return client.send("GET", QStringLiteral("/api/tickets/unread-count")).json()["count"].get<int>(); }
};

// Returns exactly the requested number of bytes when that is 16 or more: the opening text takes
// 16, so wav(18000) adds 17984 filler bytes. Only the opening resembles a WAV file; there is no
// playable sound in it.
QByteArray wav(int bytes)
{
    QByteArray data("RIFF....WAVEfmt ");
    data.append(QByteArray(bytes - data.size(), '\x10'));
    return data;
}

// Keeps the order in which the object is walked. The caller compares with subject first and body
// second, so a sorted walk would fail it.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

} // namespace

TEST_F(DevServerSupport, StaffReplyWithVoiceIsUnreadUntilTheTicketIsOpened)
{
    // Must come before the ticket is fetched by id, since that fetch is what brings the count down
    // to 0. Listing the tickets is expected to leave them unread.
    EXPECT_EQ(unread(), 1);
    const Json list = client.send("GET", QStringLiteral("/api/tickets")).json()["data"];
    ASSERT_EQ(list.size(), 2u);
    Json unreadTicket;
    for (const Json &t : list) {
        if (t["is_unread"] == true) {
            unreadTicket = t;
        }
    }
    ASSERT_FALSE(unreadTicket.is_null());
    const qint64 id = unreadTicket["id"].get<qint64>();
    const Json ticket = client.send("GET", QStringLiteral("/api/tickets/%1").arg(id)).json()["data"];
    Json voice;
    for (const Json &m : ticket["messages"]) {
        if (m["kind"] == "voice") {
            voice = m;
        }
    }
    ASSERT_FALSE(voice.is_null());
    EXPECT_EQ(voice["is_staff"], true);
    EXPECT_GT(voice["voice_duration_ms"].get<int>(), 0);
    EXPECT_EQ(unread(), 0);

    const Reply clip
        = client.send("GET", QStringLiteral("/api/tickets/%1/messages/%2/voice").arg(id).arg(voice["id"].get<qint64>()),
                      {}, {}, {{"Accept", "*/*"}});
    ASSERT_EQ(clip.status, 200);
    EXPECT_TRUE(clip.body.startsWith("RIFF"));
    // The size announced in the message JSON has to match the bytes actually sent.
    EXPECT_EQ(clip.body.size(), voice["voice_bytes"].get<int>());

    EXPECT_EQ(client.send("GET", QStringLiteral("/api/tickets?status=closed")).json()["data"].size(), 1u);
}

TEST_F(DevServerSupport, TicketIsCreatedRepliedAndClosed)
{
    // An empty object must report both missing fields in one reply. Since course_id is not among
    // the errors, it is optional.
    const Reply empty = client.sendJson("POST", QStringLiteral("/api/tickets"), Json::object());
    ASSERT_EQ(empty.status, 422);
    EXPECT_EQ(keysOf(empty.json()["errors"]), (std::vector<std::string>{"subject", "body"}));
    // The subject is the one accepted further down, so the two-letter body is the part being
    // refused. The reply carries the rule's key rather than a translated sentence.
    const Reply shortBody = client.sendJson("POST", QStringLiteral("/api/tickets"),
                                            Json{{"subject", "سوال درباره دوره"}, {"body", "سل"}});
    EXPECT_EQ(shortBody.json()["errors"]["body"][0], "validation.min.string");

    const Reply created = client.sendJson(
        "POST", QStringLiteral("/api/tickets"),
        Json{{"subject", "سوال درباره دوره"}, {"body", "جلسه دوم باز نمی‌شود."}, {"course_id", 1}});
    ASSERT_EQ(created.status, 201);
    const Json ticket = created.json()["data"];
    const qint64 id = ticket["id"].get<qint64>();
    EXPECT_EQ(ticket["messages"].size(), 1u);
    EXPECT_EQ(ticket["course_id"], 1);

    // A reply answers with the whole ticket, so the count goes from the opening message's 1 to 2.
    const Json replied
        = client.sendJson("POST", QStringLiteral("/api/tickets/%1/messages").arg(id), Json{{"body", "توضیح بیشتر"}})
              .json()["data"];
    EXPECT_EQ(replied["messages"].size(), 2u);
    const Json closed
        = client.sendJson("POST", QStringLiteral("/api/tickets/%1/status").arg(id), Json{{"status", "closed"}})
              .json()["data"];
    EXPECT_EQ(closed["status"], "closed");
    EXPECT_EQ(
        client.sendJson("POST", QStringLiteral("/api/tickets/%1/status").arg(id), Json{{"status", "gone"}}).status,
        422);
    // The body is present here, so the expected 404 is about the ticket id.
    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/tickets/999999/messages"), Json{{"body", "x"}}).status, 404);
}

TEST_F(DevServerSupport, VoiceReplyIsStoredAndServedBack)
{
    const qint64 id = client.send("GET", QStringLiteral("/api/tickets")).json()["data"][0]["id"].get<qint64>();
    const QString path = QStringLiteral("/api/tickets/%1/messages/voice").arg(id);
    const QByteArray clip = wav(18000);
    const Reply sent = client.sendMultipart(path,
                                            {{QStringLiteral("voice"), clip, QStringLiteral("note.wav")},
                                             {QStringLiteral("duration_ms"), "2500", {}},
                                             {QStringLiteral("body"), "توضیح صوتی", {}}});
    ASSERT_EQ(sent.status, 201) << sent.body.toStdString();

    // The ticket is read again instead of relying on the upload's reply, which proves the message
    // was stored. The newest message is expected last.
    const Json ticket = client.send("GET", QStringLiteral("/api/tickets/%1").arg(id)).json()["data"];
    const Json last = ticket["messages"].back();
    EXPECT_EQ(last["kind"], "voice");
    EXPECT_EQ(last["voice_duration_ms"], 2500);
    EXPECT_EQ(last["body"], "توضیح صوتی");
    const Reply back
        = client.send("GET", QStringLiteral("/api/tickets/%1/messages/%2/voice").arg(id).arg(last["id"].get<qint64>()));
    EXPECT_EQ(back.body, clip);

    // Without a caption the clip is kept with an empty body.
    const Reply bare = client.sendMultipart(
        path,
        {{QStringLiteral("voice"), clip, QStringLiteral("note.wav")}, {QStringLiteral("duration_ms"), "900", {}}});
    ASSERT_EQ(bare.status, 201) << bare.body.toStdString();
    const Json bareMessage
        = client.send("GET", QStringLiteral("/api/tickets/%1").arg(id)).json()["data"]["messages"].back();
    EXPECT_EQ(bareMessage["kind"], "voice");
    EXPECT_EQ(bareMessage["body"], "");

    // One refused upload; name is printed on failure to tell which row broke.
    struct Case {
        const char *name;
        QList<MultipartField> fields;
    };
    // Each row spoils one thing and keeps the rest as in the accepted uploads. The second gives
    // 500 letters a .wav name, so the file name alone must not make it pass as audio.
    const Case cases[] = {
        {"no clip", {{QStringLiteral("duration_ms"), "2500", {}}}},
        {"not audio",
         {{QStringLiteral("voice"), QByteArray(500, 'x'), QStringLiteral("a.wav")},
          {QStringLiteral("duration_ms"), "2500", {}}}},
        {"duration not a number",
         {{QStringLiteral("voice"), clip, QStringLiteral("a.wav")}, {QStringLiteral("duration_ms"), "long", {}}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(client.sendMultipart(path, c.fields).status, 422) << c.name;
    }
}

TEST_F(DevServerSupport, AvatarUploadIsStoredAndServed)
{
    // The upload is PNG data under a .jpg name. The reply must be labelled image/jpeg, and it is
    // decoded and compared by size only, so the stored bytes may differ from those sent.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    const Reply uploaded = client.sendMultipart(QStringLiteral("/api/auth/avatar"),
                                                {{QStringLiteral("avatar"), png, QStringLiteral("avatar.jpg")}});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    const QString url = QString::fromStdString(uploaded.json()["user"]["avatar_url"].get<std::string>());
    const Reply served = client.plain("GET", url);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.header("content-type"), "image/jpeg");
    QImage back;
    ASSERT_TRUE(back.loadFromData(served.body));
    EXPECT_EQ(back.size(), QSize(800, 600));
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/auth/me")).json()["user"]["avatar_url"], url.toStdString());

    EXPECT_EQ(client
                  .sendMultipart(QStringLiteral("/api/auth/avatar"),
                                 {{QStringLiteral("avatar"), "not an image", QStringLiteral("avatar.jpg")}})
                  .status,
              422);
    // Public storage never reaches outside its folders.
    EXPECT_EQ(client.plain("GET", QStringLiteral("/storage/../platform.sqlite")).status, 404);
    // %2E is a percent-encoded dot, so once decoded this is the same path as in the request before
    // it.
    EXPECT_EQ(client.plain("GET", QStringLiteral("/storage/%2E%2E/platform.sqlite")).status, 404);
}

TEST_F(DevServerSupport, ContactDetailsAreServed)
{
    // Only the type is checked, so a null or missing value fails while the contact details
    // themselves may change.
    const Json contact = client.send("GET", QStringLiteral("/api/public/contact")).json()["data"];
    EXPECT_TRUE(contact["telegram_url"].is_string());
    EXPECT_TRUE(contact["whatsapp_phone"].is_string());
}
