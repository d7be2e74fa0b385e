/*
 * Drives the repository against a scripted HTTP server and checks both directions: the method,
 * path, query and body of what is sent, and the value or exception made from each answer. A test
 * scripts replies by route, runs the asynchronous call to its end with blockingWait, then inspects
 * the result or the recorded requests. Scripting a route again replaces its reply, which is how a
 * test turns a working endpoint into a failing one. The cases cover cached fallbacks, optional
 * members, malformed answers and repeated attempts.
 */
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "errors/Errors.h"
#include "repository/LmsRepository.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace lms;
using lms::test::ScriptedReply;

namespace {

class RepositoryTest : public test::PlatformFixture {
protected:
    // The base set-up must run first, because it prepares the container and server that signing in
    // and repo() use.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        signIn();
    }
    LmsRepository &repo() { return container->repository(); }
};

Json courseJson(qint64 id, const char *title)
{
    return Json{{"id", id}, {"title", title}};
}

// Simulates a dropped connection instead of an HTTP status, so the client sees a connection error
// and no answer.
ScriptedReply resetReply()
{
    ScriptedReply reply;
    reply.reset = true;
    return reply;
}

} // namespace

// The steps build on each other: a failure with an empty cache, a success that fills it, then two
// kinds of failure that it must cover.
TEST_F(RepositoryTest, CatalogFallsBackToTheLastGoodAnswer)
{
    // Unreachable with no cache entry: the request's own error.
    on("GET /api/catalog", resetReply());
    try {
        blockingWait(repo().catalogCached());
        FAIL() << "expected the connection error";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
    }

    onJson("GET /api/catalog", Json{{"data", Json::array({courseJson(1, "پایتون"), courseJson(2, "جاوا")})}});
    const auto fresh = blockingWait(repo().catalogCached());
    EXPECT_FALSE(fresh.fromCache);
    ASSERT_EQ(fresh.items.size(), 2);

    on("GET /api/catalog", resetReply());
    const auto cached = blockingWait(repo().catalogCached());
    EXPECT_TRUE(cached.fromCache);
    ASSERT_EQ(cached.items.size(), 2);
    EXPECT_EQ(cached.items[0].title, QStringLiteral("پایتون"));
    EXPECT_EQ(cached.items, fresh.items);

    // A malformed answer is a failure too, and the cache answers for it.
    onJson("GET /api/catalog", Json{{"data", Json{{"not", "a list"}}}});
    EXPECT_TRUE(blockingWait(repo().catalogCached()).fromCache);
}

TEST_F(RepositoryTest, CourseDetailAndMyCoursesUseTheirOwnEntries)
{
    onJson("GET /api/catalog/12", Json{{"data", courseJson(12, "دوره ۱۲")}});
    onJson("GET /api/my-courses", Json{{"data", Json::array({courseJson(12, "دوره ۱۲")})}});
    EXPECT_FALSE(blockingWait(repo().courseDetailCached(12)).fromCache);
    // The course detail has been fetched by now but the course list has not, so an empty peek
    // shows that the two do not share an entry.
    EXPECT_FALSE(blockingWait(repo().peekMyCoursesCache()).has_value());
    blockingWait(repo().myCoursesCached());

    on("GET /api/catalog/12", ScriptedReply{500, "{}"});
    on("GET /api/my-courses", ScriptedReply{500, "{}"});
    const auto detail = blockingWait(repo().courseDetailCached(12));
    EXPECT_TRUE(detail.fromCache);
    EXPECT_EQ(detail.item.id, 12);
    const auto peek = blockingWait(repo().peekMyCoursesCache());
    ASSERT_TRUE(peek.has_value());
    EXPECT_TRUE(peek->fromCache);
    EXPECT_TRUE(blockingWait(repo().myCoursesCached()).fromCache);

    // Course 12 is cached and 13 is not. The error must come through, since another course's entry
    // may not stand in for it.
    on("GET /api/catalog/13", ScriptedReply{500, "{}"});
    EXPECT_THROW(blockingWait(repo().courseDetailCached(13)), ApiException);
}

// Bodies are compared as serialised text, so the order of members counts as well as their values.
// An absent optional must leave its member out instead of sending null: a lesson bookmark has no
// fasl_id, and a fasl bookmark has no lesson_id or position.
TEST_F(RepositoryTest, BodiesCarryExactlyTheListedMembersInOrder)
{
    const Json session
        = Json{{"session_token", "s1"}, {"media_url", "https://m.test/x"}, {"expires_at", "2030-01-01T00:00:00Z"}};
    onJson("POST /api/lessons/5/playback", session);
    onJson("POST /api/bookmarks", Json{{"data", Json{{"kind", "lesson"}}}});
    onJson("POST /api/bookmarks/remove", Json::object());
    onJson("POST /api/notes", Json{{"data", Json{{"id", 1}}}});
    onJson("POST /api/playback/s1/heartbeat", Json::object());

    blockingWait(repo().startPlayback(5, true));
    EXPECT_EQ(sentJson("POST /api/lessons/5/playback").dump(), R"({"prefetch":true})");
    server.handler = server.handler; // keep routing
    blockingWait(repo().saveBookmark(QStringLiteral("lesson"), std::nullopt, 9, 30));
    EXPECT_EQ(sentJson("POST /api/bookmarks").dump(), R"({"kind":"lesson","lesson_id":9,"position_seconds":30})");
    blockingWait(repo().removeBookmark(QStringLiteral("fasl"), 4, std::nullopt));
    EXPECT_EQ(sentJson("POST /api/bookmarks/remove").dump(), R"({"kind":"fasl","fasl_id":4})");
    blockingWait(repo().createLessonNote(9, QStringLiteral("یادداشت"), 61));
    EXPECT_EQ(sentJson("POST /api/notes").dump(), R"({"lesson_id":9,"body":"یادداشت","position_seconds":61})");
    blockingWait(repo().heartbeat(QStringLiteral("s1"), 40, 8, true));
    EXPECT_EQ(sentJson("POST /api/playback/s1/heartbeat").dump(),
              R"({"position_seconds":40,"played_seconds":8,"is_playing":true})");

    onJson("POST /api/lessons/6/playback", session);
    // Without the prefetch argument the body is an empty object and not "prefetch": false.
    blockingWait(repo().startPlayback(6));
    EXPECT_EQ(sentJson("POST /api/lessons/6/playback").dump(), "{}");
}

// Requests are counted by path including the query, so a stray "?lesson_id=" or an empty
// "?status=" would fall under another route and the plain one would not count 1. An empty status
// string is treated as no filter.
TEST_F(RepositoryTest, QueriesAppearOnlyWhenGiven)
{
    onJson("GET /api/notes", Json{{"data", Json::array()}});
    onJson("GET /api/notes?lesson_id=7", Json{{"data", Json::array({Json{{"id", 3}, {"lesson_id", 7}}})}});
    onJson("GET /api/tickets", Json{{"data", Json::array()}});
    onJson("GET /api/tickets?status=open", Json{{"data", Json::array()}});
    EXPECT_TRUE(blockingWait(repo().lessonNotes()).isEmpty());
    EXPECT_EQ(blockingWait(repo().lessonNotes(7)).size(), 1);
    blockingWait(repo().studentTickets(QString()));
    blockingWait(repo().studentTickets(QStringLiteral("open")));
    EXPECT_EQ(sent("GET /api/notes").size(), 1);
    EXPECT_EQ(sent("GET /api/tickets").size(), 1);
    EXPECT_EQ(sent("GET /api/tickets?status=open").size(), 1);
}

TEST_F(RepositoryTest, ProtectedBytesRefusePagesPosingAsContent)
{
    struct Case {
        QByteArray body;
        const char *error;
    };
    // The first body contains a zero byte, so it is given with a size; built from the bare literal
    // it would end at that byte. The fourth shows that leading white space does not hide a JSON
    // answer, and "short" that a small body is not refused for its size.
    const Case cases[] = {
        {QByteArray("ID3\x04\x00 audio bytes follow here", 26), nullptr},
        {"short", nullptr},
        {"<!DOCTYPE html><html></html>", "voice endpoint returned non-audio body"},
        {"  \n{\"message\":\"expired\"}", "voice endpoint returned non-audio body"},
        {"", "empty voice payload"},
    };
    for (const auto &c : cases) {
        on("GET /api/tickets/4/messages/9/voice", ScriptedReply{200, c.body, "audio/mpeg"});
        const QString path = LmsRepository::ticketVoiceStreamPath(4, 9).mid(1); // without its slash
        try {
            EXPECT_EQ(blockingWait(repo().downloadAuthBytes(path)), c.body);
            // Reaching this line means no exception came, so a row that expects an error fails
            // here. The check in the handler covers the opposite case and also keeps a null text
            // from being used.
            EXPECT_EQ(c.error, nullptr);
        } catch (const StateError &e) {
            ASSERT_NE(c.error, nullptr) << c.body.toStdString();
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
        }
    }
    EXPECT_EQ(server.requests().last().headers.value("Accept"), "*/*");
}

TEST_F(RepositoryTest, SignInBodiesNormaliseDigitsAndOmitAbsentMembers)
{
    // The flag arrives as the string "true", which does not count as a boolean, so needsName stays
    // false. The missing message is replaced by the default text.
    onJson("POST /api/auth/otp/send", Json{{"needs_name", "true"}});
    const SendOtpResult otp = blockingWait(repo().sendOtp(QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹")));
    EXPECT_EQ(sentJson("POST /api/auth/otp/send").dump(), R"({"phone":"09123456789","client":"user"})");
    EXPECT_EQ(otp.message, QStringLiteral("کد ارسال شد."));
    EXPECT_FALSE(otp.needsName);

    // A null user must not make the sign-in fail. Persian digits in the code are sent as ASCII, as
    // they are for the phone number.
    onJson("POST /api/auth/otp/verify", Json{{"token", "t"}, {"user", nullptr}});
    blockingWait(repo().verifyOtp(QStringLiteral("09123456789"), QStringLiteral("۱۲۳۴۵")));
    EXPECT_EQ(sentJson("POST /api/auth/otp/verify").dump(),
              R"({"phone":"09123456789","code":"12345","client":"user"})");
}

TEST_F(RepositoryTest, PaymentBodiesLimitThePlanAndTrimTexts)
{
    onJson("POST /api/payments/start", Json{{"purchase_id", 5}, {"payment_url", "https://pay.test/5"}});
    struct Case {
        qint64 plan;
        const char *coupon;
        const char *body;
    };
    // The plan is limited to 1 through 4 months, so 6 becomes 4 and 0 becomes 1. The coupon is
    // trimmed first and left out if nothing remains.
    const Case cases[] = {
        {6, "  ", R"({"course_id":3,"plan_months":4})"},
        {0, "", R"({"course_id":3,"plan_months":1})"},
        {2, " OFF50 ", R"({"course_id":3,"plan_months":2,"coupon_code":"OFF50"})"},
    };
    for (const auto &c : cases) {
        blockingWait(repo().startPayment(3, c.plan, QString::fromLatin1(c.coupon)));
        EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()).dump(), c.body);
    }
    onJson("POST /api/payments/reserve-sheba", Json{{"purchase_id", 6}});
    // The empty coupon leaves no member behind, while the payment text loses only its outer spaces
    // and keeps its Persian digits.
    blockingWait(repo().reserveShebaPayment(3, 3, QString(), QStringLiteral(" پیگیری ۱۲ ")));
    EXPECT_EQ(sentJson("POST /api/payments/reserve-sheba").dump(),
              R"({"course_id":3,"plan_months":3,"payment_info":"پیگیری ۱۲"})");
}

TEST_F(RepositoryTest, VoiceRepliesAndCounts)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("reply-1.wav"));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'w'));
    // Closed before the upload so that the buffered bytes are in the file when the repository
    // reads it.
    file.close();
    onJson("POST /api/tickets/4/messages/voice", Json::object());
    blockingWait(repo().replyTicketVoice(4, clip, 2500, QStringLiteral("   ")));
    // value(0) gives an empty record if nothing was sent, so the checks below fail normally
    // instead of reading past the list.
    const QByteArray body = sent("POST /api/tickets/4/messages/voice").value(0).body;
    EXPECT_TRUE(body.contains("name=\"voice\"; filename=\"reply-1.wav\""));
    EXPECT_TRUE(body.contains("name=\"duration_ms\"\r\n\r\n2500\r\n"));
    EXPECT_FALSE(body.contains("name=\"body\""));

    struct Case {
        Json answer;
        qint64 count;
    };
    // A missing count is taken as 0, and a fractional one is cut, not rounded: 3.7 gives 3.
    const Case cases[] = {{Json::object(), 0}, {Json{{"count", 3.7}}, 3}, {Json{{"count", 5}}, 5}};
    for (const auto &c : cases) {
        onJson("GET /api/tickets/unread-count", c.answer);
        EXPECT_EQ(blockingWait(repo().studentUnreadTicketCount()), c.count);
    }
}

// Three depths of malformed answer must each throw: an object where the list belongs, a list where
// the envelope belongs, and a number where a list item belongs. Ending a session is the exception,
// as its failure is not passed to the caller.
TEST_F(RepositoryTest, MalformedEnvelopesAndEndingSessions)
{
    onJson("GET /api/bookmarks", Json{{"data", Json{{"kind", "lesson"}}}});
    EXPECT_THROW(blockingWait(repo().bookmarks()), JsonTypeError);
    onJson("GET /api/meetings", Json::array());
    EXPECT_THROW(blockingWait(repo().studentMeetings()), JsonTypeError);
    onJson("GET /api/courses/3/pdfs", Json{{"data", Json::array({1})}});
    EXPECT_THROW(blockingWait(repo().coursePdfs(3)), JsonTypeError);

    on("POST /api/playback/gone/end", resetReply());
    EXPECT_NO_THROW(blockingWait(repo().endPlayback(QStringLiteral("gone"))));
    EXPECT_EQ(sent("POST /api/playback/gone/end").size(), 3) << "retried, then swallowed";
    EXPECT_TRUE(sent("POST /api/playback/gone/end").front().body.isEmpty());
}

// Server errors and pages that are not the platform's JSON lead to another attempt, up to three in
// all. A 403, a 404 or an empty 204 settles the matter at once.
TEST_F(RepositoryTest, AnEndTheServerFailedToHandleIsAskedAgainAndOtherAnswersAreFinal)
{
    const ScriptedReply ended{200, R"({"ok":true})"};
    const ScriptedReply serverError{500, R"({"message":"خطای سرور"})"};
    const ScriptedReply portalPage{200, "<!DOCTYPE html><html><body>Wi-Fi login</body></html>", "text/html"};
    struct Case {
        const char *name;
        QList<ScriptedReply> replies;
        int expectedSends;
    };
    // The refused rows list a success after the refusal, so an unwanted second attempt would
    // succeed quietly and show only in the count. The row of server errors holds four replies for
    // the same reason: a fourth attempt would raise its count above 3.
    const Case cases[] = {
        {"ended at once", {ended}, 1},
        {"ended with no answer body", {{204, ""}}, 1},
        {"a bad gateway, then ended", {{502, "<html>Bad Gateway</html>", "text/html"}, ended}, 2},
        {"server errors throughout", {serverError, {503, ""}, serverError, serverError}, 3},
        {"a page that is not the platform's, then ended", {portalPage, ended}, 2},
        {"an unknown session is not asked again", {{404, R"({"message":"not found"})"}, ended}, 1},
        {"a refused session is not asked again", {{403, R"({"message":"forbidden"})"}, ended}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The token is made from the row's name, so each row has its own route and sent(route)
        // counts no requests from earlier rows. Spaces, commas and apostrophes become hyphens to
        // keep the path plain.
        QByteArray token = QByteArray(c.name).replace(' ', '-').replace(',', '-').replace('\'', '-');
        const QByteArray route = "POST /api/playback/" + token + "/end";
        int answered = 0;
        // Replaces the normal routing and captures this iteration's variables by reference, so
        // each row must install its own handler. Other routes get a 404 and do not use up the
        // scripted replies.
        server.handler = [&](const lms::test::RecordedRequest &request) {
            if (request.method + ' ' + request.target != route) {
                return ScriptedReply{404, R"({"message":"not found"})"};
            }
            // Hands out the replies in order, one for each request, and falls back to a success
            // once they are used up.
            return c.replies.value(answered++, ended);
        };
        EXPECT_NO_THROW(blockingWait(repo().endPlayback(QString::fromLatin1(token))));
        EXPECT_EQ(sent(route).size(), c.expectedSends);
    }
}
