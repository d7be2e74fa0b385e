/*
 * Follows a lesson from the catalogue to completion: who may start it, how its media is served in
 * byte ranges, and how heartbeats move the stored progress. The fixture signs in and fetches the
 * catalogue once for each test; findLesson() picks a lesson by its flags, and startPlayback()
 * opens a session whose media_url and session_token feed the later requests. The fetched catalogue
 * is a snapshot, so a test that changes progress has to ask the server again to see the change.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

using namespace lms::test;

namespace {

class DevServerPlayback : public ::testing::Test {
protected:
    DevServerProcess server;
    TestClient client{server};
    Json catalog;

    void SetUp() override
    {
        // The steps build on each other: signing in needs a running server, and the catalogue is
        // fetched with the session. A fatal failure here skips the test body.
        ASSERT_TRUE(server.started()) << server.startError().toStdString();
        ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
        const Reply reply = client.send("GET", QStringLiteral("/api/catalog"));
        ASSERT_EQ(reply.status, 200);
        catalog = reply.json()["data"];
        ASSERT_GE(catalog.size(), 6u);
    }

    // The first lesson of the catalogue that satisfies the predicate, with its course.
    template <typename Predicate> std::pair<Json, Json> findLesson(Predicate predicate) const
    {
        for (const Json &course : catalog) {
            for (const Json &fasl : course["fasls"]) {
                for (const Json &lesson : fasl["lessons"]) {
                    if (predicate(course, lesson)) {
                        // Both values are copies, so the result does not depend on the catalogue
                        // member afterwards.
                        return {course, lesson};
                    }
                }
            }
        }
        // Without a match both values are null, which is why the callers assert !is_null() before
        // they read the lesson.
        return {};
    }

    // For a refusal, pass the expected code and ignore the returned value; with the default the
    // answer is the playback session.
    Json startPlayback(qint64 lessonId, int expectStatus = 200)
    {
        const Reply reply
            = client.sendJson("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json::object());
        EXPECT_EQ(reply.status, expectStatus) << reply.body.toStdString();
        return reply.json();
    }
};

} // namespace

TEST_F(DevServerPlayback, CatalogueCarriesOwnedLockedFreeAndInstalmentLockedLessons)
{
    int owned = 0;
    for (const Json &course : catalog) {
        owned += course["has_purchase"].get<bool>() ? 1 : 0;
        EXPECT_TRUE(course["cover_url"].is_string());
        EXPECT_GT(course["lesson_count"].get<int>(), 0);
    }
    EXPECT_GE(owned, 2);
    // Together with the check above, this ensures that bought and unbought courses both exist, as
    // the searches below need. The cast avoids comparing a signed with an unsigned number.
    EXPECT_LT(owned, static_cast<int>(catalog.size()));
    // A free lesson has to be open even though its course was not bought.
    const auto [freeCourse, freeLesson] = findLesson(
        [](const Json &c, const Json &l) { return !c["has_purchase"].get<bool>() && l["is_free"] == true; });
    ASSERT_FALSE(freeLesson.is_null());
    EXPECT_TRUE(freeLesson["is_unlocked"].get<bool>());
    // In a bought course, a locked lesson means an instalment is outstanding.
    const auto [instCourse, instLesson] = findLesson(
        [](const Json &c, const Json &l) { return c["has_purchase"].get<bool>() && l["is_unlocked"] == false; });
    ASSERT_FALSE(instLesson.is_null());
    // The reason shown to the student must contain the Persian word for instalment.
    EXPECT_NE(instLesson["lock_reason"].get<std::string>().find("قسط"), std::string::npos);
    startPlayback(instLesson["id"].get<qint64>(), 403);
    const auto [lockedCourse, lockedLesson] = findLesson(
        [](const Json &c, const Json &l) { return !c["has_purchase"].get<bool>() && l["is_unlocked"] == false; });
    ASSERT_FALSE(lockedLesson.is_null());
    // The two refusals differ: 403 where the course is owned but an instalment holds the lesson
    // back, 402 where the course still has to be bought.
    startPlayback(lockedLesson["id"].get<qint64>(), 402);
}

TEST_F(DevServerPlayback, MediaIsServedByRangeWith206And416)
{
    const auto [course, lesson] = findLesson([](const Json &c, const Json &l) {
        return c["has_purchase"].get<bool>() && l["is_unlocked"] == true && l["has_video"] == true;
    });
    ASSERT_FALSE(lesson.is_null());
    const Json session = startPlayback(lesson["id"].get<qint64>());
    const QString mediaUrl = QString::fromStdString(session["media_url"].get<std::string>());
    const qint64 length = session["plaintext_length"].get<qint64>();
    // The length must exceed the 262144 bytes of the first range, so that this range ends before
    // the file does and the tail lies outside it.
    ASSERT_GT(length, 300000);
    ASSERT_TRUE(mediaUrl.startsWith(server.origin()));
    EXPECT_FALSE(session["session_token"].get<std::string>().empty());
    EXPECT_TRUE(session["expires_at"].is_string());

    // The client is captured by reference, so the token changes further down take effect in later
    // calls of this lambda.
    const auto get = [&](const QByteArray &range) {
        return client.send("GET", mediaUrl, {}, {}, {{"Range", range}, {"Accept", "*/*"}});
    };
    const Reply head = get("bytes=0-262143");
    ASSERT_EQ(head.status, 206);
    EXPECT_EQ(head.body.size(), 262144);
    // The header names the last byte, not the count, followed by the full length.
    EXPECT_EQ(head.header("content-range"), "bytes 0-262143/" + QByteArray::number(length));
    // An MPEG transport stream begins with the sync byte 0x47, so the first byte shows that plain
    // media is being delivered.
    if (session["is_mpeg_ts"] == true) {
        EXPECT_EQ(static_cast<unsigned char>(head.body[0]), 0x47);
    }

    // A range without an end runs to the last byte. Leaving out bytes 0 to 99 makes the body 100
    // shorter than the file.
    const Reply open = get("bytes=100-");
    ASSERT_EQ(open.status, 206);
    EXPECT_EQ(open.body.size(), length - 100);
    // Byte 100 of the file must be the same through both ranges, which would expose an offset that
    // is one off.
    EXPECT_EQ(open.body.left(50), QByteArray(head.body.mid(100, 50)));

    // An end beyond the file is cut back, not refused. With a length of 400000 the request is
    // 399990-405000 and the answer 399990-399999, which is ten bytes.
    const Reply tail = get("bytes=" + QByteArray::number(length - 10) + "-" + QByteArray::number(length + 5000));
    ASSERT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body.size(), 10);
    EXPECT_EQ(tail.header("content-range"),
              "bytes " + QByteArray::number(length - 10) + "-" + QByteArray::number(length - 1) + "/"
                  + QByteArray::number(length));

    // HEAD reports the full length without sending the media.
    const Reply whole = client.send("HEAD", mediaUrl);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-length"), QByteArray::number(length));
    EXPECT_TRUE(whole.body.isEmpty());

    // The first range starts at the length itself, one past the last valid byte; the second ends
    // before it starts.
    for (const QByteArray &bad : {"bytes=" + QByteArray::number(length) + "-", QByteArray("bytes=500-100")}) {
        const Reply refused = get(bad);
        EXPECT_EQ(refused.status, 416) << bad.toStdString();
        // The refusal still tells the client the real length, with a star in place of the range.
        EXPECT_EQ(refused.header("content-range"), "bytes */" + QByteArray::number(length));
    }

    // The media path is signed like any other session path and needs the bearer token.
    SignOptions wrongKey;
    // Signing with the installation secret must not be accepted for a session path, even though
    // the bearer token is sent along.
    wrongKey.key = server.installSecret().toUtf8();
    EXPECT_EQ(client.send("GET", mediaUrl, {}, wrongKey, {{"Range", "bytes=0-99"}}).status, 401);
    // The token is kept and put back because the requests after this check need the session again.
    const QString token = client.accessToken;
    client.accessToken.clear();
    EXPECT_EQ(get("bytes=0-99").status, 401);
    client.accessToken = token;

    // Another student cannot read this session's media.
    TestClient other(server);
    ASSERT_TRUE(other.signIn(QStringLiteral("09127778899")));
    // The other student is properly signed in, so the answer is not 401; the playback session
    // simply does not exist for them.
    EXPECT_EQ(other.send("GET", mediaUrl, {}, {}, {{"Range", "bytes=0-99"}}).status, 404);

    const QString endPath = QStringLiteral("/api/playback/%1/end")
                                .arg(QString::fromStdString(session["session_token"].get<std::string>()));
    // Ending comes last because the media address is dead afterwards: the range that worked before
    // now gives 410.
    EXPECT_EQ(client.send("POST", endPath).status, 200);
    EXPECT_EQ(get("bytes=0-99").status, 410);
}

TEST_F(DevServerPlayback, HeartbeatsAndCompletionUpdateProgress)
{
    // An untouched lesson is needed, so that the position 17 and the completion seen later can
    // come from this test alone.
    const auto [course, lesson] = findLesson([](const Json &c, const Json &l) {
        return c["has_purchase"].get<bool>() && l["is_unlocked"] == true && l["has_video"] == true
            && l["is_completed"] == false && l["position_seconds"] == 0;
    });
    ASSERT_FALSE(lesson.is_null());
    const qint64 lessonId = lesson["id"].get<qint64>();
    const qint64 courseId = course["id"].get<qint64>();
    // The student may have watch time already, so the total is noted first and compared by
    // difference.
    const qint64 watchedBefore
        = client.send("GET", QStringLiteral("/api/stats")).json()["overview"]["seconds"].get<qint64>();
    const Json session = startPlayback(lessonId);
    const QString token = QString::fromStdString(session["session_token"].get<std::string>());
    // The two numbers serve different ends: 17 becomes the resume point, 8 is added to the watch
    // time.
    const Reply beat = client.sendJson("POST", QStringLiteral("/api/playback/%1/heartbeat").arg(token),
                                       Json{{"position_seconds", 17}, {"played_seconds", 8}, {"is_playing", true}});
    EXPECT_EQ(beat.status, 200);
    // A position sent as text is refused. The watch time check below also shows that nothing of it
    // was counted: the total grows by 8, not 16.
    const Reply wrongType
        = client.sendJson("POST", QStringLiteral("/api/playback/%1/heartbeat").arg(token),
                          Json{{"position_seconds", "17"}, {"played_seconds", 8}, {"is_playing", true}});
    EXPECT_EQ(wrongType.status, 422);

    const auto lessonNow = [&]() {
        const Json detail = client.send("GET", QStringLiteral("/api/catalog/%1").arg(courseId)).json()["data"];
        for (const Json &fasl : detail["fasls"]) {
            for (const Json &l : fasl["lessons"]) {
                if (l["id"].get<qint64>() == lessonId) {
                    return std::make_pair(detail, l);
                }
            }
        }
        // Both return statements must yield a pair of two Json values, or the lambda's return type
        // could not be deduced.
        return std::make_pair(Json(), Json());
    };
    // This detail stays unchanged to the end of the test, where its completed count is the figure
    // to compare with.
    auto [detail, updated] = lessonNow();
    EXPECT_EQ(updated["position_seconds"], 17);
    EXPECT_EQ(detail["continue_lesson_id"], lessonId);
    // Starting again opens another session, and the resume point comes from the lesson's stored
    // progress, not from the earlier session.
    EXPECT_EQ(startPlayback(lessonId)["resume_seconds"], 17);
    // Heartbeats report the seconds played since the previous one.
    EXPECT_EQ(client.send("GET", QStringLiteral("/api/stats")).json()["overview"]["seconds"].get<qint64>(),
              watchedBefore + 8);

    // A prefetched session's keep-alive pings (position 0, nothing played) leave the progress alone.
    const Reply prefetched
        = client.sendJson("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json{{"prefetch", true}});
    ASSERT_EQ(prefetched.status, 200);
    const QString prefetchToken = QString::fromStdString(prefetched.json()["session_token"].get<std::string>());
    EXPECT_EQ(client
                  .sendJson("POST", QStringLiteral("/api/playback/%1/heartbeat").arg(prefetchToken),
                            Json{{"position_seconds", 0}, {"played_seconds", 0}, {"is_playing", false}})
                  .status,
              200);
    // Position 0 was reported, yet 17 remains, because the session was opened with the prefetch
    // flag.
    EXPECT_EQ(lessonNow().second["position_seconds"], 17);

    // A current session's heartbeat is stored as reported even when nothing played, as the
    // platform stores it: the client alone keeps the resume point while nothing plays.
    const QString idleToken = QString::fromStdString(startPlayback(lessonId)["session_token"].get<std::string>());
    EXPECT_EQ(client
                  .sendJson("POST", QStringLiteral("/api/playback/%1/heartbeat").arg(idleToken),
                            Json{{"position_seconds", 3}, {"played_seconds", 0}, {"is_playing", false}})
                  .status,
              200);
    // The request differs from the prefetched one in its position, 3 instead of 0, and in its
    // session, which was opened without the flag. Here the stored point does move, even backwards
    // from 17 to 3.
    EXPECT_EQ(lessonNow().second["position_seconds"], 3);

    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/lessons/%1/complete").arg(lessonId), Json::object()).status,
              200);
    auto [detailAfter, completed] = lessonNow();
    EXPECT_EQ(completed["is_completed"], true);
    EXPECT_EQ(completed["progress_percent"], 100);
    // Compared with the count taken before completion, since the course may already have had
    // finished lessons.
    EXPECT_GT(detailAfter["completed_lesson_count"].get<int>(), detail["completed_lesson_count"].get<int>());
}
