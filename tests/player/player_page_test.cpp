/*
 * Runs the secure player page model against a scripted media engine and a scripted local server,
 * and checks what the student sees, what the engine is told and which requests reach the server. A
 * test prepares lesson inputs and server behaviour, builds the page through the fixture, then
 * pushes engine state in by hand and spins the event loop until the page reacts. Time is mostly
 * faked: the page reads its clocks from fixture members, so a test moves minutes forward by adding
 * to a variable, while short real waits let queued work run. The server log keeps growing through
 * a test, so loops over cases compare counts with a value taken beforehand. Plain tests of the
 * time and speed texts and of the window close gate follow at the end.
 */
#include "PlatformFixture.h"
#include "PlaybackShutdown.h"
#include "PlayerFormat.h"
#include "ScriptedEngine.h"
#include "SecurePlayerPageModel.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "errors/Errors.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Readable failures for texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace lms;
using lms::test::RecordedRequest;
using lms::test::ScriptedEngine;
using lms::test::ScriptedReply;
using lms::test::spinFor;
using lms::test::spinUntil;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The session reply's plaintext length, the Content-Range total and the clamp on slices all use
// this one value, so they cannot disagree. The last valid offset is 599,999.
constexpr qint64 kMediaLength = 600'000;

// Both ends are inclusive, as in an HTTP range, hence the +1: offsets 0 to 99 give 100 bytes. The
// caller must pass last >= first.
QByteArray mediaBytes(qint64 first, qint64 last)
{
    QByteArray bytes(last - first + 1, Qt::Uninitialized);
    for (qint64 i = first; i <= last; ++i) {
        // The value depends on the absolute offset, not on the place in the slice, so overlapping
        // or adjacent slices of the media agree byte for byte. The pattern repeats after 251
        // bytes.
        bytes[i - first] = static_cast<char>((i % 251) ^ 0x47);
    }
    return bytes;
}

// Answers a ranged media request with 206 and the matching slice. The end is clamped to the media,
// so "bytes=599000-700000" yields offsets 599,000 to 599,999, which is 1,000 bytes.
ScriptedReply mediaSlice(const RecordedRequest &request)
{
    // mid(6) drops "bytes=", so "bytes=0-99" splits into "0" and "99". A missing header or an open
    // end such as "bytes=0-" parses its end as 0, and the reply is then a single byte when the
    // start is 0.
    const QList<QByteArray> parts = request.headers.value("range").value_or("").mid(6).split('-');
    const qint64 first = parts.value(0).toLongLong();
    const qint64 last = std::min(parts.value(1).toLongLong(), kMediaLength - 1);
    ScriptedReply reply{206, mediaBytes(first, last), "video/mp2t"};
    reply.headers = {{"Content-Range",
                      "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                          + QByteArray::number(kMediaLength)}};
    return reply;
}

// Builds a lesson whose sort order equals its id, so ascending ids are also the playing order. The
// defaults give an unlocked lesson with video; tests change the remaining fields on their own
// copy.
Lesson lesson(qint64 id, qint64 faslId, bool unlocked = true, bool video = true)
{
    Lesson l;
    l.id = id;
    l.faslId = faslId;
    l.sortOrder = id;
    l.title = QStringLiteral("lesson %1").arg(id);
    l.durationSeconds = 600;
    l.hasVideo = video;
    l.isUnlocked = unlocked;
    return l;
}

// Chapter 1: lessons 11 and 12; chapter 2: 21, the locked 22 and 23.
Course course()
{
    Course c;
    c.id = 1;
    c.hasPurchase = true;
    Fasl first;
    first.id = 1;
    first.title = QStringLiteral("first");
    first.lessons = {lesson(11, 1), lesson(12, 1)};
    Fasl second;
    second.id = 2;
    second.title = QStringLiteral("second");
    second.sortOrder = 1;
    // The locked 22 stands between two open lessons, so the search for a next lesson has something
    // to skip: from 21 it has to reach 23.
    second.lessons = {lesson(21, 2), lesson(22, 2, false), lesson(23, 2)};
    c.fasls = {first, second};
    return c;
}

} // namespace

// Shared setup for the page tests. The members below are the knobs of a test: the server handler
// reads the session values when a request arrives, and the page reads the clocks through the
// option callbacks, so a change takes effect on a page that already exists.
class PlayerPageTest : public lms::test::PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        signIn();
        // The count of active playbacks is shared by the whole process. Tests compare it with
        // exact values such as 0 and 1, so it has to start afresh for each of them.
        SessionActivity::resetForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });
        server.handler = [this](const RecordedRequest &request) { return answer(request); };
    }

    void TearDown() override
    {
        // The page goes first, then the event loop gets 20 ms to finish what its destruction left
        // queued, and only then is the base fixture with its server and container taken down.
        page.reset();
        spinFor(milliseconds{20});
        PlatformFixture::TearDown();
    }

    // The scripted server. It tells requests apart by method, path prefix and path suffix, and
    // answers 404 to whatever matches none of them. Heartbeat, end and complete just succeed;
    // tests judge them afterwards from the request log.
    ScriptedReply answer(const RecordedRequest &request)
    {
        const QByteArray path = request.target;
        if (request.method == "GET" && path.startsWith("/media/")) {
            return mediaSlice(request);
        }
        if (request.method == "POST" && path.startsWith("/api/lessons/") && path.endsWith("/playback")) {
            // Each refused start uses up one count, so failingStarts = 1 refuses the first start
            // and lets the next one through. A refused start consumes no token number.
            if (failingStarts > 0) {
                --failingStarts;
                return ScriptedReply{403, R"({"message":"این جلسه در دسترس نیست."})"};
            }
            // Tokens are numbered across the whole test (tok-1, tok-2 and so on), so two sessions
            // never share one, and a token in an end request identifies exactly one start. For a
            // path like /api/lessons/11/playback, part 3 of the split is the lesson id, since part
            // 0 is the empty text before the first slash.
            const QString token = QStringLiteral("tok-%1").arg(++startedSessions);
            Json session{{"session_token", token.toStdString()},
                         {"lesson_id", path.split('/').value(3).toLongLong()},
                         {"plaintext_length", kMediaLength},
                         {"watermark_extra", 0},
                         {"media_url",
                          QStringLiteral("https://localhost:%1/media/%2").arg(server.port()).arg(token).toStdString()},
                         {"expires_at", sessionExpiry.toString(Qt::ISODate).toStdString()},
                         {"is_mpeg_ts", true},
                         {"resume_seconds", sessionResume}};
            return ScriptedReply{200, QByteArray::fromStdString(session.dump())};
        }
        if (request.method == "POST"
            && (path.endsWith("/heartbeat") || path.endsWith("/end") || path.endsWith("/complete"))) {
            return ScriptedReply{200, R"({"ok":true})"};
        }
        return ScriptedReply{404, R"({"message":"not found"})"};
    }

    // Options that keep a test in control of timing. The pauses and polls shrink to 1 ms, while
    // heartbeats and prefetching move an hour away, so no timer adds a request that a test would
    // then miscount. Tests needing a heartbeat call _ping themselves, and those needing a prefetch
    // lower its delay.
    PlayerPageOptions fastOptions()
    {
        PlayerPageOptions options;
        options.heartbeatInterval = milliseconds{3'600'000};
        options.prefetchDelay = milliseconds{3'600'000};
        options.prefetchHeartbeatInterval = milliseconds{3'600'000};
        options.sessionRetryPause = milliseconds{1};
        options.durationWait = milliseconds{50};
        options.seekSettle = milliseconds{1};
        options.seekCooldown = milliseconds{1};
        options.framePoll = milliseconds{1};
        options.hardwareReopenPause = milliseconds{1};
        options.retryOpenPause = milliseconds{1};
        // The callbacks read the members at each call, so adding to now or assigning utcNow moves
        // the page's time at once. They capture the fixture, which therefore has to outlive the
        // page.
        options.steadyNow = [this] { return now; };
        options.utcNow = [this] { return utcNow; };
        return options;
    }

    // Builds a page and stores it, replacing any earlier one. Tests touch the engine right after
    // this call, before start(), so they depend on the page asking its factory for the engine
    // while it is being constructed.
    SecurePlayerPageModel &makePage(PlayerPageInputs inputs, std::optional<PlayerPageOptions> options = std::nullopt)
    {
        ApiClient &api = container->apiClient();
        StreamProxyOptions proxyOptions;
        // The media URL in the session reply is HTTPS on localhost, so the stream proxy gets the
        // TLS configuration from the fixture's certificates.
        proxyOptions.ssl = certs.clientConfiguration();
        auto calls = std::make_shared<PlayerServer>(container->repository(), api, proxyOptions);
        page = std::make_unique<SecurePlayerPageModel>(
            calls, std::move(inputs),
            [this] {
                auto made = std::make_unique<ScriptedEngine>();
                // The page owns the engine; the fixture keeps a plain pointer to observe and steer
                // it. The pointer is valid only as long as that page lives, and a second makePage
                // redirects it to the newer page's engine.
                engine = made.get();
                return made;
            },
            options.value_or(fastOptions()));
        return *page;
    }

    // The id must exist in course(), because the lookup result is dereferenced without a check.
    // The result is a fresh copy, so a test may edit its lesson or add callbacks without affecting
    // others.
    PlayerPageInputs inputsFor(qint64 lessonId)
    {
        PlayerPageInputs inputs;
        inputs.course = course();
        inputs.lesson = *inputs.course.lessonById(lessonId);
        return inputs;
    }

    // Starts the page and waits until the lesson plays or failed.
    void startAndSettle()
    {
        page->start();
        // A failed assertion here returns from this helper but not from the test that called it,
        // so the caller's next checks still run. Loading also ends on an error, so callers look at
        // errorText or the engine to tell which outcome they got.
        ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
    }

    // Matches by the end of the path, so "/heartbeat" collects the heartbeats of all sessions in
    // this test, in the order the server logged them.
    QList<RecordedRequest> requestsEndingWith(const QByteArray &suffix) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.target.endsWith(suffix)) {
                found.append(request);
            }
        }
        return found;
    }

    // Needs the complete target, unlike the suffix search above. That ties a count to one lesson
    // or one session token.
    int requestCount(const QByteArray &target) const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requests()) {
            count += request.target == target ? 1 : 0;
        }
        return count;
    }

    // Requires that a heartbeat has already arrived, as constLast must not be called on an empty
    // list.
    QJsonObject lastHeartbeat() const
    {
        return QJsonDocument::fromJson(requestsEndingWith("/heartbeat").constLast().body).object();
    }

    // The page's steady clock. It stands still until a test adds to it, so elapsed times come out
    // exact however slowly the machine runs.
    milliseconds now{1'000'000};
    // The page's wall clock, separate from the steady one and frozen at fixture construction. The
    // default session expiry lies an hour later, so a session counts as expired only when a test
    // moves this value.
    QDateTime utcNow = QDateTime::currentDateTimeUtc();
    QDateTime sessionExpiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    qint64 sessionResume = 0;
    // Number of session starts still to be refused with 403.
    int failingStarts = 0;
    int startedSessions = 0;
    std::unique_ptr<SecurePlayerPageModel> page;
    ScriptedEngine *engine = nullptr;
};

// ---- Seeking ----

TEST_F(PlayerPageTest, ABurstOfSeeksKeepsTheRunningOneAndTheNewest)
{
    makePage(inputsFor(11));
    engine->holdSeeks = true;
    // Keeps the 10 s seek unfinished inside the engine, so that the next two arrive while it is
    // running.
    auto first = page->_seekAbsolute(seconds{10}, true);
    ASSERT_TRUE(spinUntil([this] { return engine->heldSeeks() == 1; }));
    EXPECT_TRUE(page->seeking());
    // These waits return although the engine still holds the first seek: a seek requested
    // meanwhile is noted and left to the running one. The 30 s target replaces the noted 20 s, so
    // the engine sees 10 and then 30.
    blockingWait(page->_seekAbsolute(seconds{20}, true));
    blockingWait(page->_seekAbsolute(seconds{30}, true));
    engine->holdSeeks = false;
    engine->releaseSeeks();
    blockingWait(std::move(first));
    ASSERT_TRUE(spinUntil([this] { return !page->seeking() && engine->seeks.size() >= 2; }));
    // Extra time for a wrongly kept 20 s seek to show up, before the exact list is compared.
    spinFor(milliseconds{20});
    EXPECT_EQ(engine->seeks, (QList<milliseconds>{seconds{10}, seconds{30}}));
    EXPECT_EQ(engine->position(), seconds{30});
    EXPECT_TRUE(engine->playing());
}

TEST_F(PlayerPageTest, NegativeTargetsSeekToZero)
{
    makePage(inputsFor(11));
    // The second argument asks for playback after the seek. With false, the player returns to what
    // it was doing before, which here is being paused.
    blockingWait(page->_seekAbsolute(seconds{-5}, false));
    EXPECT_EQ(engine->seeks, QList<milliseconds>{milliseconds{0}});
    EXPECT_FALSE(engine->playing()) << "a paused player without resume stays paused";

    // Ten seconds back from 4 s: to the start, and playing although it was paused.
    engine->seeks.clear();
    engine->setPositionState(seconds{4});
    blockingWait(page->_seekBy(-10));
    EXPECT_EQ(engine->seeks, QList<milliseconds>{milliseconds{0}});
    EXPECT_TRUE(engine->playing());
}

// The distance is cut to whole seconds before it is compared with two. A landing 2,999 ms off
// counts as 2 and is accepted, 3,000 ms counts as 3 and is repeated; likewise -2,500 ms gives -2
// and passes while -3,500 ms gives -3 and does not.
TEST_F(PlayerPageTest, ASeekLandingMoreThanTwoWholeSecondsAwayIsRepeatedOnce)
{
    struct Case {
        milliseconds landingOffset;
        int seeks;
    };
    const Case cases[] = {{milliseconds{0}, 1},     {milliseconds{2'000}, 1},  {milliseconds{2'999}, 1},
                          {milliseconds{3'000}, 2}, {milliseconds{-3'500}, 2}, {milliseconds{-2'500}, 1}};
    makePage(inputsFor(11));
    for (const Case &c : cases) {
        engine->seeks.clear();
        // The offset applies to the repeated seek too, so that one also lands too far away.
        // Exactly two seeks in those cases show that the page gives up after one repeat instead of
        // looping.
        engine->landing = [offset = c.landingOffset](milliseconds target) { return target + offset; };
        blockingWait(page->_seekAbsolute(seconds{100}, true));
        EXPECT_EQ(engine->seeks.size(), c.seeks) << c.landingOffset.count();
        for (const milliseconds target : engine->seeks) {
            EXPECT_EQ(target, seconds{100});
        }
    }
}

TEST_F(PlayerPageTest, AFailedSeekStillResumesAPlayerThatWasPlaying)
{
    makePage(inputsFor(11));
    engine->setPlayingState(true);
    // The seek throws inside the engine. The wait below must still return normally, with the
    // seeking flag cleared and playback restored from the state before the seek, since the call
    // itself did not ask to play.
    engine->landing = [](milliseconds) -> milliseconds { throw StateError(QStringLiteral("seek refused")); };
    blockingWait(page->_seekAbsolute(seconds{50}, false));
    EXPECT_TRUE(engine->playing());
    EXPECT_FALSE(page->seeking());
}

TEST_F(PlayerPageTest, ANoteJumpHidesTheBannerAndPlays)
{
    PlayerPageInputs inputs = inputsFor(11);
    // Without an open-next action no banner is shown, so the test would have nothing to hide.
    inputs.onOpenNext = [] {};
    makePage(inputs);
    engine->setDurationState(seconds{600});
    engine->setPositionState(seconds{599});
    blockingWait(page->_markComplete());
    ASSERT_TRUE(page->completedBannerVisible());
    // A negative note position is treated as the start: -3 becomes a seek to 0. Unlike a plain
    // seek without resume, a note jump leaves the player playing even though it was paused.
    blockingWait(page->_seekToNote(-3));
    EXPECT_FALSE(page->showCompletedBanner());
    EXPECT_EQ(engine->seeks.constLast(), milliseconds{0});
    EXPECT_TRUE(engine->playing());
}

// ---- Completion ----

TEST_F(PlayerPageTest, CompletionIsReportedOnlyNearTheEndOnceAndNotWhileSeeking)
{
    // The end counts when at most 3 s remain: 597 of 600 s is reported, 596.5 s is not. The media
    // must last at least one second, so 900 of 900 ms is refused while a one-second media at 0,
    // with 1 s left, is accepted.
    struct Case {
        const char *name;
        milliseconds duration;
        milliseconds position;
        bool reported;
    };
    const Case cases[] = {
        {"last 3 s", seconds{600}, seconds{597}, true},
        {"past the end", seconds{600}, seconds{601}, true},
        {"3.5 s before the end", seconds{600}, milliseconds{596'500}, false},
        {"media under a second", milliseconds{900}, milliseconds{900}, false},
        {"one-second media", seconds{1}, milliseconds{0}, true},
    };
    for (const Case &c : cases) {
        int completions = 0;
        PlayerPageInputs inputs = inputsFor(11);
        inputs.onCompleted = [&completions] { ++completions; };
        makePage(inputs);
        // The cases share lesson 11 and one request log, so only the difference from this count
        // belongs to the current case.
        const int before = requestCount("/api/lessons/11/complete");
        engine->setDurationState(c.duration);
        engine->setPositionState(c.position);
        engine->reportCompleted(true);
        // The engine may report the same end twice; a second report must add neither a request nor
        // a callback.
        engine->reportCompleted(true);
        if (c.reported) {
            EXPECT_TRUE(spinUntil([&] { return completions == 1; })) << c.name;
        }
        // The positive cases have already been waited for. This pause gives an unwanted or
        // duplicate report time to arrive before the exact counts are checked.
        spinFor(milliseconds{50});
        EXPECT_EQ(requestCount("/api/lessons/11/complete") - before, c.reported ? 1 : 0) << c.name;
        EXPECT_EQ(completions, c.reported ? 1 : 0) << c.name;
        EXPECT_EQ(page->completionSent(), c.reported) << c.name;
        // The callback holds a reference to the loop's counter, so the page has to go before the
        // counter leaves scope.
        page.reset();
    }
}

TEST_F(PlayerPageTest, CompletionWaitsOutARunningSeekAndIgnoresAStoppedPlayback)
{
    makePage(inputsFor(11));
    engine->setDurationState(seconds{600});
    engine->setPositionState(seconds{599});
    // A report of false means playback is not at its end, so it must not complete the lesson even
    // though the position, 599 of 600 s, would qualify.
    engine->reportCompleted(false);
    engine->holdSeeks = true;
    auto seek = page->_seekAbsolute(seconds{599}, false);
    ASSERT_TRUE(spinUntil([this] { return engine->heldSeeks() == 1; }));
    engine->reportCompleted(true);
    // Neither the engine's report nor a direct call gets through while the seek is held. The
    // position is not settled until the seek lands, so completion must not be decided from it.
    blockingWait(page->_markComplete());
    spinFor(milliseconds{50});
    EXPECT_EQ(requestCount("/api/lessons/11/complete"), 0);
    EXPECT_FALSE(page->completionSent());
    engine->holdSeeks = false;
    engine->releaseSeeks();
    blockingWait(std::move(seek));
    ASSERT_TRUE(spinUntil([this] { return !page->seeking(); }));
    // With the seek over, the same position and the same report are enough, and the lesson is
    // reported exactly once.
    engine->reportCompleted(true);
    ASSERT_TRUE(spinUntil([this] { return requestCount("/api/lessons/11/complete") == 1; }));
}

TEST_F(PlayerPageTest, AnEndReachedDuringASeekCompletesOnlyWhereTheSeekLanded)
{
    // The engine reports the end while the seek runs and never again: dragged to the last second
    // the lesson is complete; an end passed on the way elsewhere is not.
    struct Case {
        const char *name;
        milliseconds from;
        milliseconds target;
        bool reported;
    };
    // Dragging to 599.6 of 600 s leaves 0.4 s, so the remembered end counts. Going from 599 s back
    // to 300 s leaves half the lesson, so the end seen on the way is dropped.
    const Case cases[] = {
        {"dragged to the last second", seconds{120}, milliseconds{599'600}, true},
        {"from the end back to the middle", seconds{599}, seconds{300}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makePage(inputsFor(11));
        const int before = requestCount("/api/lessons/11/complete");
        engine->setDurationState(seconds{600});
        engine->setPositionState(c.from);
        engine->holdSeeks = true;
        auto seek = page->_seekAbsolute(c.target, false);
        ASSERT_TRUE(spinUntil([this] { return engine->heldSeeks() == 1; }));
        // Sent once, while the seek is held. Nothing repeats it after the landing, so the page has
        // to remember it and check it against the final position.
        engine->reportCompleted(true);
        engine->holdSeeks = false;
        engine->releaseSeeks();
        blockingWait(std::move(seek));
        if (c.reported) {
            EXPECT_TRUE(spinUntil([&] { return requestCount("/api/lessons/11/complete") - before == 1; }));
        }
        spinFor(milliseconds{50});
        EXPECT_EQ(requestCount("/api/lessons/11/complete") - before, c.reported ? 1 : 0);
        EXPECT_EQ(page->completionSent(), c.reported);
        page.reset();
    }
}

TEST_F(PlayerPageTest, TheCompletedBannerNeedsTheNextLessonAndTheOpenNextAction)
{
    struct Case {
        // Lesson 11 has a next lesson in the course; 23 is the last one.
        qint64 lessonId;
        bool openNext;
        bool nextLesson;
    };
    // Completion itself goes through in all four combinations; only the banner depends on having
    // both a next lesson and an action to open it. Lesson 11 with the action is the single case
    // that shows it.
    for (const Case c : {Case{11, true, true}, Case{11, false, true}, Case{23, true, false}, Case{23, false, false}}) {
        PlayerPageInputs inputs = inputsFor(c.lessonId);
        if (c.openNext) {
            inputs.onOpenNext = [] {};
        }
        makePage(inputs);
        engine->setDurationState(seconds{600});
        engine->setPositionState(seconds{598});
        blockingWait(page->_markComplete());
        EXPECT_TRUE(page->completionSent());
        EXPECT_EQ(page->showCompletedBanner(), c.nextLesson && c.openNext) << c.nextLesson << c.openNext;
        page->dismissCompletedBanner();
        EXPECT_FALSE(page->showCompletedBanner());
        page.reset();
    }
}

// ---- Start, resume question and heartbeats ----

TEST_F(PlayerPageTest, AStartPositionFromTheOpenerOpensThereWithoutAQuestion)
{
    PlayerPageInputs inputs = inputsFor(11);
    // Two candidate positions compete: the opener's 90 s and the session's 300 s. The opener's
    // wins, and because the position was chosen explicitly the page does not ask.
    inputs.seekSeconds = 90;
    sessionResume = 300;
    makePage(inputs);
    engine->durationOnOpen = seconds{600};
    bool asked = false;
    QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested, [&asked] { asked = true; });
    startAndSettle();
    EXPECT_FALSE(asked);
    EXPECT_EQ(page->errorText(), QString());
    // An entry in opens pairs the opened address with whether the engine was told to play at once.
    ASSERT_EQ(engine->opens.size(), 1);
    EXPECT_TRUE(engine->opens[0].second) << "the engine starts there, playing, with no seek after";
    EXPECT_EQ(engine->opens[0].first, *page->firstFrameWatch().openedUrl());
    EXPECT_TRUE(engine->seeks.isEmpty());
    EXPECT_EQ(engine->position(), seconds{90});
    EXPECT_TRUE(engine->playing());
    EXPECT_EQ(page->firstFrameWatch().resumeTarget(), 90);
    EXPECT_TRUE(page->sessions().heartbeatRunning());
    EXPECT_TRUE(page->sessions().holdsActivity());
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 1);
    // The per-lesson settings, in order, and the container format of the session.
    ASSERT_GE(engine->properties.size(), 17);
    EXPECT_EQ(engine->properties.first(), qMakePair(QStringLiteral("cache"), QStringLiteral("no")));
    EXPECT_EQ(engine->properties.at(15), qMakePair(QStringLiteral("deband"), QStringLiteral("no")));
    EXPECT_EQ(engine->properties.at(16), qMakePair(QStringLiteral("demuxer-lavf-format"), QStringLiteral("mpegts")));
}

TEST_F(PlayerPageTest, NoResumePositionOpensAtZeroPlayingAtOnce)
{
    makePage(inputsFor(11));
    bool asked = false;
    QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested, [&asked] { asked = true; });
    startAndSettle();
    EXPECT_FALSE(asked);
    ASSERT_EQ(engine->opens.size(), 1);
    EXPECT_TRUE(engine->opens[0].second);
    EXPECT_TRUE(engine->seeks.isEmpty());
    // The first heartbeat went out with the warm-up, the second not since it is fresh.
    EXPECT_EQ(requestsEndingWith("/heartbeat").size(), 1);
}

TEST_F(PlayerPageTest, TheResumeQuestionDecidesWhereTheLessonOpens)
{
    enum class Answer { continueWatching, fromStart, dismissed };
    for (const Answer answer : {Answer::continueWatching, Answer::fromStart, Answer::dismissed}) {
        PlayerPageInputs inputs = inputsFor(11);
        // The session reports a resume of 0, so the question comes from the lesson's own record:
        // 125 s, shown as 2:05.
        inputs.lesson.positionSeconds = 125;
        makePage(inputs);
        engine->durationOnOpen = seconds{600};
        QString body;
        QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested,
                         [&body](const QString &, const QString &text) { body = text; });
        bool popped = false;
        QObject::connect(page.get(), &SecurePlayerPageModel::popRequested, [&popped] { popped = true; });
        page->start();
        ASSERT_TRUE(spinUntil([this] { return page->resumeQuestionOpen(); }));
        EXPECT_EQ(body, PlayerFormat::resumeBody(125));
        EXPECT_TRUE(body.startsWith(QStringLiteral("قبلاً تا 2:05 ")));
        // Read before answering, because dismissing ends the session and the end request is looked
        // up by this token afterwards.
        const QString token = *page->sessions().sessionToken();
        switch (answer) {
        case Answer::continueWatching:
            page->answerResumeQuestion(true);
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
            EXPECT_EQ(engine->position(), seconds{125});
            EXPECT_TRUE(engine->seeks.isEmpty());
            EXPECT_TRUE(engine->playing());
            break;
        case Answer::fromStart:
            page->answerResumeQuestion(false);
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
            EXPECT_TRUE(engine->seeks.isEmpty());
            ASSERT_EQ(engine->opens.size(), 1);
            EXPECT_TRUE(engine->opens[0].second);
            break;
        case Answer::dismissed:
            // Dismissing is a way of leaving, not an answer: the page pops without opening any
            // media, yet the session started before the question still has to be ended and its
            // activity released.
            page->dismissResumeQuestion();
            ASSERT_TRUE(spinUntil([&popped] { return popped; }));
            EXPECT_TRUE(page->canPop());
            EXPECT_TRUE(engine->opens.isEmpty());
            EXPECT_EQ(requestCount("/api/playback/" + token.toUtf8() + "/end"), 1);
            EXPECT_TRUE(engine->disposed);
            EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
            break;
        }
        // The signal handlers refer to locals of this loop pass, so the page is destroyed before
        // they go, and queued work is drained before the next page is built.
        page.reset();
        spinFor(milliseconds{20});
    }
}

TEST_F(PlayerPageTest, OneFailedSessionStartIsRetriedAndTwoShowTheServersMessage)
{
    failingStarts = 1;
    makePage(inputsFor(11));
    startAndSettle();
    EXPECT_EQ(page->errorText(), QString());
    // One refused start plus the retry that succeeds. The engine opens only once, so the retry
    // stays invisible to the student.
    EXPECT_EQ(requestCount("/api/lessons/11/playback"), 2);
    EXPECT_EQ(engine->opens.size(), 1);
    page.reset();

    failingStarts = 2;
    makePage(inputsFor(11));
    startAndSettle();
    EXPECT_EQ(page->errorText(), QStringLiteral("این جلسه در دسترس نیست."));
    // The count runs on from the first half: 2 earlier starts plus 2 refused ones. The page does
    // not try a third time; it shows the server's text, opens nothing and holds no playback
    // activity.
    EXPECT_EQ(requestCount("/api/lessons/11/playback"), 4);
    EXPECT_TRUE(engine->opens.isEmpty());
    EXPECT_FALSE(page->sessions().holdsActivity());
}

TEST_F(PlayerPageTest, HeartbeatsReportWholePlayedSecondsClampedAndNothingWhilePaused)
{
    makePage(inputsFor(11));
    startAndSettle();
    ASSERT_TRUE(engine->playing());
    engine->setPositionState(milliseconds{42'900});

    struct Step {
        milliseconds elapsed;
        bool playing;
        int played;
    };
    // Fractions are cut off, so 8,999 ms reports 8 and 400 ms reports 0. One heartbeat reports at
    // most 20 s, so a 60 s gap gives 20. The 8 paused seconds report 0 and are not made up later:
    // the following 3 s report just 3.
    const Step steps[] = {{seconds{8}, true, 8},  {milliseconds{8'999}, true, 8}, {seconds{60}, true, 20},
                          {seconds{8}, false, 0}, {seconds{3}, true, 3},          {milliseconds{400}, true, 0}};
    for (const Step &step : steps) {
        engine->setPlayingState(step.playing);
        now += step.elapsed;
        const int before = static_cast<int>(requestsEndingWith("/heartbeat").size());
        blockingWait(page->sessions()._ping());
        // Each direct ping sends exactly one request, even the last one at 400 ms after its
        // predecessor. The position is cut to whole seconds as well, 42.9 s becoming 42.
        ASSERT_EQ(requestsEndingWith("/heartbeat").size(), before + 1);
        const QJsonObject body = lastHeartbeat();
        EXPECT_EQ(body.value(QStringLiteral("played_seconds")).toInt(), step.played) << step.elapsed.count();
        EXPECT_EQ(body.value(QStringLiteral("position_seconds")).toInt(), 42);
        EXPECT_EQ(body.value(QStringLiteral("is_playing")).toBool(), step.playing);
    }
}

TEST_F(PlayerPageTest, HeartbeatsKeepTheKnownResumePointUntilTheMediaIsPositioned)
{
    // The engine stands at 0 until the media is opened where the student chose; a server that
    // stores the reported position must not learn that 0 from a question left open.
    enum class Choice { continueWatching, fromStart, closed, noQuestion };
    struct Case {
        const char *name;
        qint64 sessionResume;
        qint64 lessonPosition;
        std::optional<qint64> seekSeconds;
        Choice choice;
        qint64 held;
        // Where the engine plays once positioned; the heartbeats follow it from then on.
        qint64 playingAt;
    };
    // held is what heartbeats must report before the media is positioned. It is the known resume
    // point, not the chosen start: starting over still reports 125, and a bookmark at 90 s with a
    // session resume of 300 reports 300.
    const Case cases[] = {
        {"the session's resume point, continued", 125, 0, std::nullopt, Choice::continueWatching, 125, 131},
        {"the lesson's own record, continued", 0, 125, std::nullopt, Choice::continueWatching, 125, 131},
        {"started over by choice", 125, 0, std::nullopt, Choice::fromStart, 125, 4},
        {"closed from the question", 125, 0, std::nullopt, Choice::closed, 125, 0},
        {"a bookmark's moment, no question", 300, 0, 90, Choice::noQuestion, 300, 93},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sessionResume = c.sessionResume;
        PlayerPageInputs inputs = inputsFor(11);
        inputs.lesson.positionSeconds = c.lessonPosition;
        inputs.seekSeconds = c.seekSeconds;
        makePage(inputs);
        engine->durationOnOpen = seconds{600};
        // An engine that cannot be told where to start: the page opens paused and seeks there,
        // and the seek can be held open.
        engine->refusedProperties.insert(QStringLiteral("start"));
        bool popped = false;
        QObject::connect(page.get(), &SecurePlayerPageModel::popRequested, [&popped] { popped = true; });
        const auto heartbeats = [this] {
            QList<QJsonObject> bodies;
            for (const RecordedRequest &request : requestsEndingWith("/heartbeat")) {
                bodies.append(QJsonDocument::fromJson(request.body).object());
            }
            return bodies;
        };
        // The log still contains the heartbeats of earlier cases; the check below skips that many
        // and looks only at the new ones.
        const QList<QJsonObject> before = heartbeats();
        const auto expectAllHeld = [&] {
            const QList<QJsonObject> sent = heartbeats().mid(before.size());
            ASSERT_FALSE(sent.isEmpty());
            for (const QJsonObject &body : sent) {
                EXPECT_EQ(body.value(QStringLiteral("position_seconds")).toInt(), c.held);
                EXPECT_EQ(body.value(QStringLiteral("played_seconds")).toInt(), 0);
                EXPECT_FALSE(body.value(QStringLiteral("is_playing")).toBool());
            }
        };

        page->start();
        if (c.choice == Choice::noQuestion) {
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
            expectAllHeld();
        } else {
            ASSERT_TRUE(spinUntil([this] { return page->resumeQuestionOpen(); }));
            // The question stays open through two heartbeats, then is answered 3 s after the
            // last one (a heartbeat that recent is not repeated before the media opens).
            for (int beat = 0; beat < 2; ++beat) {
                // Eight seconds pass before each ping, yet played_seconds must stay 0 because
                // nothing is playing behind the question.
                now += seconds{8};
                blockingWait(page->sessions()._ping());
            }
            now += seconds{3};
            // Holds the seek that continuing needs. Starting over leaves this on, so that case can
            // settle only if opening at zero does not wait for a seek.
            engine->holdSeeks = true;
            switch (c.choice) {
            case Choice::closed:
                page->dismissResumeQuestion();
                ASSERT_TRUE(spinUntil([&popped] { return popped; }));
                expectAllHeld();
                // Closing the page adds no heartbeat of its own; its position would have been the
                // engine's 0.
                EXPECT_EQ(heartbeats().size() - before.size(), 3) << "the warm-up's and the two while open";
                page.reset();
                spinFor(milliseconds{20});
                // Goes on to the next case, not just out of the switch: the page is gone and the
                // checks on a playing lesson below do not apply.
                continue;
            case Choice::continueWatching:
                page->answerResumeQuestion(true);
                // Opened, the seek to the resume point not landed yet: still the resume point.
                ASSERT_TRUE(spinUntil([this] { return engine->heldSeeks() == 1; }));
                // A heartbeat in the gap between opening and landing. The media is open, but the
                // engine has not reached 125 s, so the held position still has to be sent.
                blockingWait(page->sessions()._ping());
                now += seconds{2};
                engine->holdSeeks = false;
                engine->releaseSeeks();
                break;
            case Choice::fromStart:
                page->answerResumeQuestion(false);
                break;
            case Choice::noQuestion:
                break;
            }
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
            expectAllHeld();
        }
        // Once the media is positioned the held value is dropped, which lets the next heartbeat
        // follow the engine.
        EXPECT_FALSE(page->sessions().heldPosition().has_value());

        // Positioned and playing: the engine's position, and played seconds counted from the
        // moment the media was positioned, not from a heartbeat sent while it waited.
        ASSERT_TRUE(engine->playing());
        engine->setPositionState(seconds{c.playingAt});
        // Counting must begin at the positioning. When continuing, the last ping was 2 s earlier,
        // so counting from that ping would give 7 instead of 5; when starting over it was 3 s
        // earlier and would give 8.
        now += seconds{5};
        blockingWait(page->sessions()._ping());
        const QJsonObject body = lastHeartbeat();
        EXPECT_EQ(body.value(QStringLiteral("position_seconds")).toInt(), c.playingAt);
        EXPECT_EQ(body.value(QStringLiteral("played_seconds")).toInt(), 5);
        EXPECT_TRUE(body.value(QStringLiteral("is_playing")).toBool());
        page.reset();
        spinFor(milliseconds{20});
    }
}

// ---- Engine errors and the first-frame watch-dog ----

TEST_F(PlayerPageTest, OneSilentReopenAfterFailedToOpenThenTheErrorIsShown)
{
    PlayerPageInputs inputs = inputsFor(11);
    inputs.seekSeconds = 30;
    makePage(inputs);
    engine->durationOnOpen = seconds{600};
    startAndSettle();
    ASSERT_EQ(engine->opens.size(), 1);

    // Texts that are empty or just spaces must not use up the one silent reopen, which the next
    // error still needs.
    engine->reportError(QStringLiteral("   "));
    engine->reportError(QString());
    spinFor(milliseconds{30});
    EXPECT_FALSE(page->hasError()) << "a blank engine error is ignored";

    engine->reportError(QStringLiteral("Failed to open http://127.0.0.1/media.ts"));
    ASSERT_TRUE(spinUntil([this] { return engine->opens.size() == 2; }));
    EXPECT_EQ(engine->opens[1].first, *page->firstFrameWatch().openedUrl());
    // The reopen returns to 30 s, where the media was opened, and hides the error. The single
    // retry is then spent, so the next failure of the same kind is shown with its text and opens
    // nothing more.
    ASSERT_TRUE(spinUntil([this] { return engine->position() == seconds{30}; }));
    EXPECT_TRUE(engine->opens[1].second) << "reopened where the media was opened, playing";
    EXPECT_TRUE(page->firstFrameWatch().retriedOpen());
    EXPECT_FALSE(page->hasError());

    engine->reportError(QStringLiteral("Failed to open again"));
    ASSERT_TRUE(spinUntil([this] { return page->hasError(); }));
    EXPECT_EQ(page->errorText(), QStringLiteral("خطا در پخش ویدیو: Failed to open again"));
    EXPECT_EQ(engine->opens.size(), 2);
}

TEST_F(PlayerPageTest, AnEngineErrorBeforeAnyMediaIsShownAtOnce)
{
    // The page is built but never started, so there is no opened address to try again, and even an
    // error beginning with "Failed to open" goes straight to the student.
    makePage(inputsFor(11));
    engine->reportError(QStringLiteral("Failed to open media"));
    ASSERT_TRUE(spinUntil([this] { return page->hasError(); }));
    EXPECT_EQ(page->errorText(), QStringLiteral("خطا در پخش ویدیو: Failed to open media"));
    EXPECT_FALSE(page->loading());
}

TEST_F(PlayerPageTest, TheFirstFrameWatchDogOutcomes)
{
    enum class Script { frameReported, soundWithoutPicture, pictureNever, pictureAfterReopen };
    for (const Script script :
         {Script::frameReported, Script::soundWithoutPicture, Script::pictureNever, Script::pictureAfterReopen}) {
        makePage(inputsFor(11));
        // Stalled engines are the ones whose picture has to be reported or never comes. Loading
        // ends for them too, so the watch-dog works on a lesson that already counts as started.
        engine->stalled = script != Script::soundWithoutPicture;
        startAndSettle();
        ASSERT_EQ(engine->opens.size(), 1);
        switch (script) {
        case Script::frameReported:
            engine->renderFirstFrame();
            break;
        case Script::soundWithoutPicture:
            // Progress without a frame: the position reaches 900 ms while no picture is reported.
            // That is accepted as playing, with no reopen and no error.
            engine->setPositionState(milliseconds{900});
            break;
        case Script::pictureNever:
        case Script::pictureAfterReopen:
            break;
        }
        // Lets the 1 ms polls run on the old time first, so they take in the reported frame or
        // position before the clock jumps past the deadline.
        spinFor(milliseconds{20});
        now += seconds{61};
        if (script == Script::pictureNever || script == Script::pictureAfterReopen) {
            // The first missed deadline reopens the media silently; only a second one shows an
            // error. The reopened media gets its own wait, which the 46 s added below exceed.
            ASSERT_TRUE(spinUntil([this] { return engine->opens.size() == 2; }));
            if (script == Script::pictureAfterReopen) {
                // After the reopen a picture size and a moving position arrive in time, so the
                // second deadline passes without an error.
                engine->setVideoSize(1280, 720);
                engine->setPositionState(milliseconds{300});
            }
            spinFor(milliseconds{20});
            now += seconds{46};
        }
        spinFor(milliseconds{60});
        const bool expectError = script == Script::pictureNever;
        EXPECT_EQ(page->hasError(), expectError) << static_cast<int>(script);
        if (expectError) {
            EXPECT_EQ(page->errorText(),
                      QStringLiteral("ویدیو باز شد ولی تصویر نیامد. اتصال یا فایل جلسه را بررسی کنید."));
        }
        EXPECT_EQ(engine->opens.size(), script == Script::pictureNever || script == Script::pictureAfterReopen ? 2 : 1);
        page.reset();
        spinFor(milliseconds{20});
    }
}

TEST_F(PlayerPageTest, BufferingNearTheDeadlineExtendsTheFirstFrameWait)
{
    makePage(inputsFor(11));
    engine->stalled = true;
    startAndSettle();
    spinFor(milliseconds{20});
    now += seconds{59};
    spinFor(milliseconds{20});
    engine->setBufferingState(true);
    // Six polls see the buffering: the deadline is now 15 s after 59 s.
    const int reads = engine->bufferingReads;
    // The engine counts how often its buffering state is read. Waiting for a seventh read means
    // six polls have come before it, so the clock is not moved while the extension is still
    // pending.
    ASSERT_TRUE(spinUntil([&] { return engine->bufferingReads >= reads + 7; }));
    // The moved deadline is 59 + 15 = 74 s after opening. This step reaches 69 s and must not
    // reopen; the 6 s added later reach 75 s and must.
    now += seconds{10};
    spinFor(milliseconds{40});
    EXPECT_EQ(engine->opens.size(), 1) << "buffering moved the deadline 15 s on";
    engine->setBufferingState(false);
    now += seconds{6};
    ASSERT_TRUE(spinUntil([this] { return engine->opens.size() == 2; }));
}

// ---- Leaving and switching ----

TEST_F(PlayerPageTest, LeavingTwiceQuicklyEndsTheSessionOnce)
{
    makePage(inputsFor(11));
    startAndSettle();
    // Built before leaving, while the page still has the token.
    const QByteArray end = "/api/playback/" + page->sessions().sessionToken()->toUtf8() + "/end";
    int pops = 0;
    QObject::connect(page.get(), &SecurePlayerPageModel::popRequested, [&pops] { ++pops; });
    page->leave();
    // Leaving is under way, so a second request to go back is refused and must not start another
    // end. After the session has ended the same call returns true.
    EXPECT_FALSE(page->requestBack());
    ASSERT_TRUE(spinUntil([this] { return page->canPop(); }));
    spinFor(milliseconds{30});
    EXPECT_EQ(requestCount(end), 1);
    EXPECT_EQ(pops, 1);
    EXPECT_TRUE(page->requestBack());
    EXPECT_TRUE(engine->disposed);
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
    EXPECT_TRUE(page->proxy() == nullptr);
}

TEST_F(PlayerPageTest, ALockedLessonOnlyShowsTheLockMessage)
{
    makePage(inputsFor(11));
    startAndSettle();
    QString message;
    QObject::connect(page.get(), &SecurePlayerPageModel::snackbarRequested,
                     [&message](const QString &text) { message = text; });
    const QString token = *page->sessions().sessionToken();
    page->switchLesson(22);
    // Checked without spinning the event loop: the refusal is immediate, and the running lesson
    // keeps its session.
    EXPECT_EQ(message, QStringLiteral("قفل"));
    EXPECT_EQ(page->activeLessonId(), 11);
    EXPECT_EQ(page->sessions().sessionToken(), token);
}

TEST_F(PlayerPageTest, PrefetchedSessionsAreTakenOverEndedOrReplacedByTheirLesson)
{
    PlayerPageOptions options = fastOptions();
    // Brings prefetching back, which the fast options put an hour away.
    options.prefetchDelay = milliseconds{1};
    makePage(inputsFor(11), options);
    startAndSettle();
    ASSERT_TRUE(spinUntil([this] { return page->sessions().prefetchedLessonId() == 12; }));
    const QString prefetched = page->sessions().prefetchedSession()->sessionToken;
    for (const RecordedRequest &request : server.requests()) {
        if (request.target == "/api/lessons/12/playback") {
            // The start request marks itself as a prefetch, so the server can tell it from a
            // student opening the lesson.
            EXPECT_TRUE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("prefetch")).toBool());
        }
    }

    // Switching to the prefetched lesson takes its session over without a new start.
    const int starts = requestCount("/api/lessons/12/playback");
    blockingWait(page->_switchLesson(*course().lessonById(12)));
    EXPECT_EQ(page->sessions().sessionToken(), prefetched);
    // No second start and no end request: the prefetched session simply becomes the active one
    // under the same token.
    EXPECT_EQ(requestCount("/api/lessons/12/playback"), starts);
    EXPECT_EQ(requestCount("/api/playback/" + prefetched.toUtf8() + "/end"), 0);

    // The next lesson (21, across the chapter) is prefetched; switching elsewhere ends it.
    ASSERT_TRUE(spinUntil([this] { return page->sessions().prefetchedLessonId() == 21; }));
    const QString second = page->sessions().prefetchedSession()->sessionToken;
    blockingWait(page->_switchLesson(*course().lessonById(23)));
    // The unused prefetch for 21 belongs to a lesson nobody opened, so it has to be ended. The
    // session taken over for 12 was active until this switch and is ended as well, once.
    ASSERT_TRUE(spinUntil([&] { return requestCount("/api/playback/" + second.toUtf8() + "/end") == 1; }));
    EXPECT_EQ(requestCount("/api/playback/" + prefetched.toUtf8() + "/end"), 1);
}

TEST_F(PlayerPageTest, AnExpiredPrefetchIsEndedAndANewSessionOpened)
{
    PlayerPageOptions options = fastOptions();
    options.prefetchDelay = milliseconds{1};
    makePage(inputsFor(11), options);
    startAndSettle();
    ASSERT_TRUE(spinUntil([this] { return page->sessions().prefetchedLessonId() == 12; }));
    const QString prefetched = page->sessions().prefetchedSession()->sessionToken;
    // Moves only the wall clock, to one second after the prefetched session's expiry. The steady
    // clock and the server stay as they were.
    utcNow = page->sessions().prefetchedSession()->expiresAt.addSecs(1);
    blockingWait(page->_switchLesson(*course().lessonById(12)));
    ASSERT_TRUE(spinUntil([&] { return requestCount("/api/playback/" + prefetched.toUtf8() + "/end") == 1; }));
    ASSERT_TRUE(page->sessions().sessionToken().has_value());
    EXPECT_NE(*page->sessions().sessionToken(), prefetched);
    // One start for the prefetch and one for the session that replaced it.
    EXPECT_EQ(requestCount("/api/lessons/12/playback"), 2);
}

TEST_F(PlayerPageTest, SwitchingClearsTheLessonsMarksAndKeepsTheRate)
{
    PlayerPageInputs inputs = inputsFor(11);
    inputs.onOpenNext = [] {};
    makePage(inputs);
    startAndSettle();
    blockingWait(page->_setRate(1.5));
    engine->setDurationState(seconds{600});
    engine->setPositionState(seconds{599});
    blockingWait(page->_markComplete());
    ASSERT_TRUE(page->showCompletedBanner());
    page->openNextLesson();
    // These checks run right after the call, before the event loop turns: the new lesson is active
    // and the old marks are gone at once, so the finished lesson's banner cannot linger while the
    // next one loads.
    EXPECT_EQ(page->activeLessonId(), 12);
    EXPECT_TRUE(page->loading());
    EXPECT_FALSE(page->showCompletedBanner());
    EXPECT_FALSE(page->completionSent());
    ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
    EXPECT_EQ(engine->rates.constLast(), 1.5);
    // The second speed chip stands for 1.5 and stays selected after the switch.
    EXPECT_EQ(page->speeds().at(1).toMap().value(QStringLiteral("selected")).toBool(), true);
}

// ---- Controls and lists ----

TEST_F(PlayerPageTest, VolumeStaysWithinRangeAndMuteRemembersIt)
{
    makePage(inputsFor(11));
    page->setVolume(98);
    // 98 + 5 stops at 100, and 5 down from there is 95. That 95 is what muting has to remember and
    // the second toggle has to bring back.
    page->changeVolume(5);
    EXPECT_EQ(page->volume(), 100);
    page->changeVolume(-5);
    page->toggleMute();
    EXPECT_TRUE(page->muted());
    EXPECT_EQ(page->volume(), 0);
    page->toggleMute();
    EXPECT_EQ(page->volume(), 95);
    // Clamped to 0 by hand, without muting. The remembered value is then not used, and the toggle
    // below goes to 100 rather than back to 95.
    page->setVolume(-3);
    EXPECT_EQ(page->volume(), 0);
    page->toggleMute();
    EXPECT_EQ(page->volume(), 100) << "turned all the way down, not muted: back to full";
    spinFor(milliseconds{20});
    EXPECT_EQ(engine->properties.constLast(), qMakePair(QStringLiteral("volume"), QStringLiteral("100")));
}

TEST_F(PlayerPageTest, HidingTheApplicationPausesAndNothingResumesByItself)
{
    makePage(inputsFor(11));
    engine->setPlayingState(true);
    page->applicationHidden();
    spinFor(milliseconds{20});
    EXPECT_FALSE(engine->playing());
    // The page may pause on its own but must not start playback; that is left to the student.
    EXPECT_EQ(engine->calls.count(QStringLiteral("play")), 0);
}

TEST_F(PlayerPageTest, TheLessonListMarksTheActiveAndUnavailableLessons)
{
    makePage(inputsFor(21));
    const PlayerChapterList &list = *page->chapters();
    // Rows run through both chapters without separate title rows: 11, 12, 21, 22 and 23 are rows 0
    // to 4.
    const auto at = [&list](int row, PlayerChapterList::Role role) { return list.data(list.index(row), role); };
    // Two chapters of two and three lessons, each title on its first row.
    ASSERT_EQ(list.rowCount(), 5);
    QStringList titles;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (at(row, PlayerChapterList::StartsChapterRole).toBool()) {
            titles.append(at(row, PlayerChapterList::ChapterTitleRole).toString());
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(at(2, PlayerChapterList::LessonIdRole).toLongLong(), 21);
    EXPECT_TRUE(at(2, PlayerChapterList::ActiveRole).toBool());
    EXPECT_FALSE(at(3, PlayerChapterList::AvailableRole).toBool());
    EXPECT_TRUE(at(4, PlayerChapterList::AvailableRole).toBool());
    EXPECT_EQ(page->nextLessonTitle(), QStringLiteral("lesson 23")) << "the locked lesson is not offered";

    // A switch moves the mark: only the two rows concerned change.
    int changedRows = 0;
    QObject::connect(&list, &PlayerChapterList::dataChanged, [&changedRows] { ++changedRows; });
    blockingWait(page->_switchLesson(*course().lessonById(23)));
    // The counter counts signals, one per changed row: row 2 loses the mark and row 4 gains it. A
    // signal spanning the range or a full reset would give another number.
    EXPECT_EQ(changedRows, 2);
    EXPECT_FALSE(at(2, PlayerChapterList::ActiveRole).toBool());
    EXPECT_TRUE(at(4, PlayerChapterList::ActiveRole).toBool());
    EXPECT_EQ(page->nextLessonTitle(), QString());
}

// ---- Texts ----

TEST(PlayerFormatTest, ControlBarTimesFollowTheDurationsForm)
{
    // The duration decides the form for both times, so they line up. Up to 3,600 s it is minutes
    // and seconds, hence 60:00; from 3,601 s hours appear; 200,000 s needs days: 2 days, 7 h, 33
    // min and 20 s. The position follows, so 65 s becomes 00:01:05 beside a duration with hours.
    struct Case {
        qint64 position;
        qint64 duration;
        const char *text;
    };
    const Case cases[] = {
        {65, 600, "01:05 / 10:00"},
        {0, 3600, "00:00 / 60:00"},
        {65, 3601, "00:01:05 / 01:00:01"},
        {90061, 200000, "001:01:01:01 / 002:07:33:20"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlayerFormat::positionText(seconds{c.position}, seconds{c.duration}), QString::fromUtf8(c.text));
    }
}

// What a screen reader hears as the seek bar's value: the same times, and nothing before the
// duration is known.
TEST(PlayerFormatTest, SeekBarValueTextForAScreenReader)
{
    EXPECT_EQ(PlayerFormat::seekValueText(seconds{65}, seconds{600}), QStringLiteral("01:05 از 10:00"));
    EXPECT_EQ(PlayerFormat::seekValueText(seconds{65}, seconds{3601}), QStringLiteral("00:01:05 از 01:00:01"));
    EXPECT_EQ(PlayerFormat::seekValueText(seconds{0}, seconds{0}), QString());
}

TEST(PlayerFormatTest, SpeedChips)
{
    // The label for normal speed drops its decimals, while 2.0 keeps them.
    EXPECT_EQ(PlayerFormat::speedLabel(1.0), QStringLiteral("1x"));
    EXPECT_EQ(PlayerFormat::speedLabel(1.5), QStringLiteral("1.5x"));
    EXPECT_EQ(PlayerFormat::speedLabel(2.0), QStringLiteral("2.0x"));
    // A chip is selected when the rate is close to it, not just equal: 1.47 is 0.03 from 1.5 and
    // matches. 1.2 is 0.2 from one chip and 0.3 from the other, so it selects neither.
    EXPECT_TRUE(PlayerFormat::speedSelected(1.47, 1.5));
    EXPECT_FALSE(PlayerFormat::speedSelected(1.2, 1.0));
    EXPECT_FALSE(PlayerFormat::speedSelected(1.2, 1.5));
}

// ---- Window close ----

namespace {

// The OS window as the close gate sees it.
class FakeWindow : public WindowCloseGuard {
public:
    // Only records the request. A gate sets this so that a close press arrives as a signal instead
    // of closing the window.
    void setPreventClose(bool prevent) override { preventing = prevent; }
    void destroyWindow() override
    {
        ++destroyed;
        // Runs at the moment of destruction, so a test can record what had already happened by
        // then.
        if (onDestroy) {
            onDestroy();
        }
    }
    void pressClose() { emit closeRequested(); }

    bool preventing = false;
    int destroyed = 0;
    std::function<void()> onDestroy;
};

} // namespace

TEST(PlaybackShutdownTest, ClosingWithoutAPlayerDestroysTheWindowAtOnce)
{
    // The hook slot is shared by the process, so whatever owner is registered is cleared first;
    // this test needs a window with no player behind it.
    PlaybackShutdown::clearActiveHook(PlaybackShutdown::activeOwner());
    FakeWindow window;
    DesktopPlaybackGate gate(window);
    EXPECT_TRUE(window.preventing);
    window.pressClose();
    ASSERT_TRUE(spinUntil([&window] { return window.destroyed == 1; }));
    // The gate has already destroyed the window, so another press must not do it again.
    window.pressClose();
    spinFor(milliseconds{20});
    EXPECT_EQ(window.destroyed, 1);
}

TEST_F(PlayerPageTest, ClosingTheWindowDuringPlaybackEndsTheSessionBeforeTheWindowGoes)
{
    makePage(inputsFor(11));
    startAndSettle();
    ASSERT_EQ(PlaybackShutdown::activeOwner(), page.get());
    const QByteArray end = "/api/playback/" + page->sessions().sessionToken()->toUtf8() + "/end";
    FakeWindow window;
    // Starts at -1 so that a hook that never ran differs from one that ran before any end request.
    int endsSeenAtDestroy = -1;
    window.onDestroy = [&] { endsSeenAtDestroy = requestCount(end); };
    DesktopPlaybackGate gate(window);
    // Two quick presses while the shutdown is still running must lead to one end request and one
    // destroyed window.
    window.pressClose();
    window.pressClose();
    ASSERT_TRUE(spinUntil([&window] { return window.destroyed > 0; }));
    spinFor(milliseconds{30});
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(endsSeenAtDestroy, 1);
    EXPECT_TRUE(engine->disposed);
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
}

TEST_F(PlayerPageTest, TheShutdownSlotHoldsOnlyTheNewestOpenPage)
{
    makePage(inputsFor(11));
    // Both pages are alive from here on, and neither has been started: a page takes the shutdown
    // slot when it is built, and the newer one displaces the older.
    auto first = std::move(page);
    makePage(inputsFor(12));
    EXPECT_EQ(PlaybackShutdown::activeOwner(), page.get());
    first.reset();
    EXPECT_EQ(PlaybackShutdown::activeOwner(), page.get()) << "an older page leaves a newer page's hook alone";
    // The owner itself goes now, so the slot must become empty rather than keep a hook into a
    // destroyed page.
    page.reset();
    EXPECT_FALSE(PlaybackShutdown::hasActiveHook());
}
