/*
 * Exercises what a signed-in student does around the lessons: reading PDFs, keeping notes and
 * bookmarks, looking at statistics, booking a call and listing meetings. The fixture starts a
 * server and signs a client in for each test, so the tests share neither process nor session.
 * Reads mostly go through get(), which checks the status and hands back the parsed answer, while
 * writes use the client directly because their status is part of the check. After a write the
 * tests read the data back from the server instead of trusting the write's answer alone.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>

using namespace lms::test;

namespace {

class DevServerLearning : public ::testing::Test {
protected:
    // The server is declared before the client because client{server} needs it at construction;
    // destruction runs in reverse, so the client goes first.
    DevServerProcess server;
    TestClient client{server};

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so the tests may
        // take a signed-in client for granted.
        ASSERT_TRUE(server.started()) << server.startError().toStdString();
        ASSERT_TRUE(client.signIn(QStringLiteral("09120000000")));
    }

    // A wrong status is recorded but does not stop the test, and the answer is still parsed. Pass
    // the code when a refusal is wanted, as with 402 for a course that was not bought.
    Json get(const QString &path, int expect = 200)
    {
        const Reply reply = client.send("GET", path);
        EXPECT_EQ(reply.status, expect) << path.toStdString();
        return reply.json();
    }

    // Returned by value, since the parsed answer it is taken from is a temporary. The demo student
    // must own at least one course.
    Json ownedCourse() { return get(QStringLiteral("/api/my-courses"))["data"][0]; }
};

} // namespace

TEST_F(DevServerLearning, MyCoursesHoldOnlyOwnedCoursesWithProgress)
{
    // Copied into a variable before the loop: before C++23, a range-for straight over
    // get(...)["data"] would walk a destroyed temporary.
    const Json mine = get(QStringLiteral("/api/my-courses"))["data"];
    ASSERT_GE(mine.size(), 2u);
    bool someProgress = false;
    for (const Json &course : mine) {
        EXPECT_EQ(course["has_purchase"], true);
        someProgress = someProgress || course["progress_percent"].get<int>() > 0;
        EXPECT_GE(course["fasls"].size(), 1u);
    }
    EXPECT_TRUE(someProgress);
}

TEST_F(DevServerLearning, PdfsAreViewOnlyOrDownloadableThroughAShortLivedLink)
{
    const qint64 courseId = ownedCourse()["id"].get<qint64>();
    const Json pdfs = get(QStringLiteral("/api/courses/%1/pdfs").arg(courseId))["data"];
    ASSERT_EQ(pdfs.size(), 2u);
    for (const Json &pdf : pdfs) {
        const qint64 pdfId = pdf["id"].get<qint64>();
        const Reply stream
            = client.send("GET", QStringLiteral("/api/courses/%1/pdfs/%2/stream").arg(courseId).arg(pdfId), {}, {},
                          {{"Accept", "*/*"}});
        ASSERT_EQ(stream.status, 200) << stream.networkError.toStdString();
        EXPECT_TRUE(stream.body.startsWith("%PDF"));
        // QPdfDocument reads from the device after load() returns, so the buffer must be open and
        // must outlive the document; declaring it first ensures that.
        QBuffer pdfBytes;
        pdfBytes.setData(stream.body);
        pdfBytes.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&pdfBytes);
        // load() on a device returns nothing, so the outcome has to be read from status().
        ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
        EXPECT_GE(document.pageCount(), 1);
        // The Persian text is real text in the document, not pixels.
        EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("بخش"))) << pdf["title"];
        // An aid for looking at the result by eye: the variable names an image file for the first
        // page, drawn at A4 size in points. The second PDF overwrites the picture of the first.
        if (qEnvironmentVariableIsSet("LMS_DEVSERVER_PDF_PREVIEW")) {
            document.render(0, QSize(595, 842)).save(qEnvironmentVariable("LMS_DEVSERVER_PDF_PREVIEW"));
        }
        const Reply link = client.sendJson(
            "POST", QStringLiteral("/api/courses/%1/pdfs/%2/download-token").arg(courseId).arg(pdfId), Json::object());
        // A protected PDF has just been streamed with 200, yet a download link for it is refused
        // with 403. The rest of the loop concerns downloadable ones, hence the continue.
        if (pdf["is_protected"] == true) {
            EXPECT_EQ(link.status, 403);
            continue;
        }
        ASSERT_EQ(link.status, 200);
        const QString url = QString::fromStdString(link.json()["data"]["url"].get<std::string>());
        const Reply download = client.plain("GET", url);
        EXPECT_EQ(download.status, 200);
        // The link must yield the same bytes as the stream, not another rendering of the document.
        EXPECT_EQ(download.body, stream.body);
        // One extra character makes the link unknown, so the token has to match in full.
        EXPECT_EQ(client.plain("GET", url + QStringLiteral("x")).status, 404);
    }
    const Json catalog = get(QStringLiteral("/api/catalog"))["data"];
    for (const Json &course : catalog) {
        // One course that was not bought is enough to show the refusal, so the loop ends after it.
        if (course["has_purchase"] == false) {
            get(QStringLiteral("/api/courses/%1/pdfs").arg(course["id"].get<qint64>()), 402);
            break;
        }
    }
}

TEST_F(DevServerLearning, NotesAndBookmarksRoundTrip)
{
    const Json course = ownedCourse();
    // The size check further down expects exactly one note, so this lesson must have none
    // beforehand.
    const qint64 lessonId = course["fasls"][0]["lessons"][1]["id"].get<qint64>();
    const Json note = client
                          .sendJson("POST", QStringLiteral("/api/notes"),
                                    Json{{"lesson_id", lessonId}, {"body", "نکتهٔ مهم"}, {"position_seconds", 33}})
                          .json()["data"];
    EXPECT_EQ(note["position_seconds"], 33);
    // The request named just the lesson; the server has to work out the course from it.
    EXPECT_EQ(note["course_id"], course["id"]);
    const qint64 noteId = note["id"].get<qint64>();
    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/notes/%1/update").arg(noteId), Json{{"body", "ویرایش"}})
                  .json()["data"]["body"],
              "ویرایش");
    EXPECT_EQ(get(QStringLiteral("/api/notes?lesson_id=%1").arg(lessonId))["data"].size(), 1u);
    EXPECT_EQ(client.send("DELETE", QStringLiteral("/api/notes/%1").arg(noteId)).status, 200);
    // The second delete finds nothing, which proves that the first one really removed the note.
    EXPECT_EQ(client.send("DELETE", QStringLiteral("/api/notes/%1").arg(noteId)).status, 404);

    const Json bookmark = client
                              .sendJson("POST", QStringLiteral("/api/bookmarks"),
                                        Json{{"kind", "lesson"}, {"lesson_id", lessonId}, {"position_seconds", 12}})
                              .json()["data"];
    EXPECT_EQ(bookmark["lesson_id"], lessonId);
    // Asks for the course again on each call, so it shows the server's present state and not the
    // copy taken at the start.
    const auto bookmarked = [&] {
        const Json ids
            = get(QStringLiteral("/api/catalog/%1").arg(course["id"].get<qint64>()))["data"]["bookmarked_lesson_ids"];
        // The id is wrapped in Json because the list elements are Json values and find() compares
        // like with like.
        return std::find(ids.begin(), ids.end(), Json(lessonId)) != ids.end();
    };
    EXPECT_TRUE(bookmarked());
    EXPECT_EQ(client
                  .sendJson("POST", QStringLiteral("/api/bookmarks/remove"),
                            Json{{"kind", "lesson"}, {"lesson_id", lessonId}})
                  .status,
              200);
    EXPECT_FALSE(bookmarked());
    // A lesson bookmark without a lesson id is refused as invalid input.
    EXPECT_EQ(client.sendJson("POST", QStringLiteral("/api/bookmarks"), Json{{"kind", "lesson"}}).status, 422);
}

TEST_F(DevServerLearning, StatisticsCoverThirtyDays)
{
    // The statistics sit at the top level of the answer, not under "data" as in the other reads
    // here.
    const Json stats = get(QStringLiteral("/api/stats"));
    EXPECT_EQ(stats["daily"].size(), 30u);
    EXPECT_GT(stats["overview"]["seconds"].get<int>(), 0);
    EXPECT_GE(stats["courses"].size(), 2u);
}

TEST_F(DevServerLearning, CallSlotIsBookedOnce)
{
    const qint64 courseId = ownedCourse()["id"].get<qint64>();
    const Json freeSlots = get(QStringLiteral("/api/courses/%1/call-slots").arg(courseId))["data"]["slots"];
    ASSERT_FALSE(freeSlots.empty());
    // The slot is sent back exactly as received, so that the later search in the free list
    // compares equal values.
    const Json slot = freeSlots[0];
    const Reply booked = client.sendJson("POST", QStringLiteral("/api/courses/%1/call-bookings").arg(courseId),
                                         Json{{"starts_at", slot}});
    ASSERT_EQ(booked.status, 201);
    EXPECT_EQ(booked.json()["data"]["status"], "scheduled");
    // The same request that gave 201 must now give 422: a slot cannot be taken twice, even by the
    // student who holds it.
    EXPECT_EQ(
        client
            .sendJson("POST", QStringLiteral("/api/courses/%1/call-bookings").arg(courseId), Json{{"starts_at", slot}})
            .status,
        422);
    const Json after = get(QStringLiteral("/api/courses/%1/call-slots").arg(courseId))["data"]["slots"];
    EXPECT_EQ(std::find(after.begin(), after.end(), slot), after.end());
    // A lower bound, so bookings that the demo data may already hold do not matter.
    EXPECT_GE(get(QStringLiteral("/api/courses/%1/call-bookings").arg(courseId))["data"].size(), 1u);
    EXPECT_GE(get(QStringLiteral("/api/meetings"))["data"].size(), 2u);
}

TEST_F(DevServerLearning, MeetingsAreForBuyersOnly)
{
    const Json demo = get(QStringLiteral("/api/meetings"))["data"];
    ASSERT_EQ(demo.size(), 3u);
    // The index is covered by the size check above. The general meeting comes last and belongs to
    // no course, hence the null title.
    EXPECT_TRUE(demo[2]["course_title"].is_null()) << "the general meeting reaches a student who bought courses";

    // A second client on the same server has its own session, so the first student stays signed in
    // while a different number is tried.
    TestClient newcomer{server};
    ASSERT_TRUE(newcomer.signIn(QStringLiteral("09351112233")));
    const Reply reply = newcomer.send("GET", QStringLiteral("/api/meetings"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json()["data"].empty()) << "a student who bought nothing has no meetings";
}
