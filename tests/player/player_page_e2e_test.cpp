/*
 * Drives the player page model against a running server and the stream proxy, mostly with a
 * scripted engine and in three tests with mpv decoding to null outputs. The fixture signs in,
 * loads a course and passes the page a server wrapper that forwards its calls while logging
 * sessions and heartbeats. Tests act on the page, spin the event loop until a state is reached,
 * then compare the page, the wrapper's log and what the server stored. The page must be destroyed
 * before the server it talks to, which TearDown takes care of.
 */
#include "ClientAgainstServer.h"
#include "LessonProperties.h"
#include "MpvEngine.h"
#include "PlayerServer.h"
#include "ScriptedEngine.h"
#include "SecurePlayerPageModel.h"
#include "SpinWait.h"
#include "api/ApiException.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>

#include <memory>

using namespace lms;
using lms::test::ScriptedEngine;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

using lms::test::spinFor;

// The real server and the real proxy get more time than the shared default.
bool spinUntil(const std::function<bool()> &done, milliseconds limit = milliseconds{20'000})
{
    // The qualified name is needed: an unqualified call would find this wrapper again and recurse.
    return lms::test::spinUntil(done, limit);
}

// The page's server calls, all made by the real repository, with the sessions they open and end
// counted on the way: a session is held from the moment the server created it until the page
// asks to end it.
class CountingPlayerServer : public PlayerServer {
public:
    using PlayerServer::PlayerServer;

    // Nothing is recorded until the server has answered, because the token does not exist before
    // that. Prefetched sessions count as well, so maxHeld covers the playing session and the one
    // fetched ahead together.
    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) override
    {
        PlaybackSession session = co_await PlayerServer::startPlayback(lessonId, prefetch);
        started.append(session.sessionToken);
        held.insert(session.sessionToken);
        maxHeld = std::max(maxHeld, static_cast<int>(held.size()));
        co_return session;
    }

    // The token is taken by value so that it lives in the coroutine's frame across the await. The
    // beat is logged before the token is moved on, and before the server answers, so a heartbeat
    // the server rejects is in the list too.
    QCoro::Task<void> heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds,
                                bool isPlaying) override
    {
        beats.append({sessionToken, positionSeconds, playedSeconds, isPlaying});
        co_await PlayerServer::heartbeat(std::move(sessionToken), positionSeconds, playedSeconds, isPlaying);
    }

    // The session leaves held as soon as the page asks for its end, while pendingEnds stays raised
    // until the server has answered. A test that wants to see the server's final state has to wait
    // for both. Counting calls per token, rather than keeping a set, makes a second end of the
    // same session visible.
    QCoro::Task<void> endPlayback(QString sessionToken) override
    {
        ++endCalls[sessionToken];
        held.remove(sessionToken);
        ++pendingEnds;
        co_await PlayerServer::endPlayback(sessionToken);
        --pendingEnds;
    }

    struct Beat {
        QString token;
        qint64 position;
        qint64 played;
        bool playing;
    };

    QList<Beat> beats;
    QStringList started;
    QSet<QString> held;
    QHash<QString, int> endCalls;
    int maxHeld = 0;
    int pendingEnds = 0;
};

} // namespace

// Shared setting for the page tests: a signed-in client, one course with its playable lessons, and
// the counting server wrapper. Tests with the scripted engine go through openPage, which shortens
// the page's timers and answers the resume question; the mpv tests build their page themselves and
// keep its default options.
class PlayerPageE2eTest : public lms::test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        // The activity tracker is shared by the whole process, so it is reset for each test;
        // otherwise the playback count checked at the end of the switching test could include
        // sessions of an earlier one.
        SessionActivity::resetForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });
        course = blockingWait(container->repository().courseDetailCached(1)).item;
        for (const Lesson &lesson : course.flatLessons()) {
            if (lesson.isPlayable()) {
                playable.append(lesson);
            }
        }
        // Three lessons are the least the switching test needs to move around, and the notes tests
        // index the first two directly.
        ASSERT_GE(playable.size(), 3);
        StreamProxyOptions proxyOptions;
        proxyOptions.ssl = clientOptions().ssl.value();
        calls = std::make_shared<CountingPlayerServer>(container->repository(), container->apiClient(), proxyOptions);
    }

    void TearDown() override
    {
        // The page goes first, while the server and the container still run, and the short spin
        // lets the work it queued on leaving, such as ending its session, proceed before the base
        // class takes them down.
        page.reset();
        spinFor(milliseconds{50});
        ClientAgainstServer::TearDown();
    }

    // Timers are cut to milliseconds so that heartbeats, prefetches and seeks happen within a
    // test's short waits. The prefetch delay of 5 ms matters most: the switching test's 30 ms
    // pauses are meant to outlast it.
    PlayerPageOptions options() const
    {
        PlayerPageOptions options;
        options.heartbeatInterval = milliseconds{150};
        options.prefetchDelay = milliseconds{5};
        options.prefetchHeartbeatInterval = milliseconds{100};
        options.sessionRetryPause = milliseconds{10};
        options.durationWait = milliseconds{20};
        options.seekSettle = milliseconds{1};
        options.seekCooldown = milliseconds{1};
        options.framePoll = milliseconds{5};
        return options;
    }

    SecurePlayerPageModel &openPage(const Lesson &lesson)
    {
        PlayerPageInputs inputs;
        inputs.course = course;
        inputs.lesson = lesson;
        // A page still held is destroyed by this assignment, after the new one has been built but
        // before it is started.
        page = std::make_unique<SecurePlayerPageModel>(
            calls, inputs,
            [this] {
                auto made = std::make_unique<ScriptedEngine>();
                // Kept as a plain pointer because ownership passes to the page with the return
                // below. It must not be used once the page has dropped the engine.
                engine = made.get();
                // The picture arrives as soon as something is opened.
                QObject::connect(made.get(), &PlaybackEngine::playingChanged, made.get(), [e = made.get()] {
                    // playingChanged fires on later pauses and resumes too, so the check keeps the
                    // frame from being rendered again. The engine is also the connection's context
                    // object, which ends the connection together with it.
                    if (!e->firstFrameRendered()) {
                        e->setVideoSize(640, 360);
                        e->renderFirstFrame();
                    }
                });
                return made;
            },
            options());
        // Whatever the student watched before, the lesson starts from the beginning.
        QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested, page.get(),
                         [p = page.get()] { p->answerResumeQuestion(false); });
        // Started after the connection above, so a resume question cannot be raised before there
        // is someone to answer it.
        page->start();
        return *page;
    }

    // Waits for both the lesson and its notes, which load separately, then insists on no error. A
    // failed assertion here returns from this helper but not from the calling test.
    void settle()
    {
        ASSERT_TRUE(spinUntil([this] { return !page->loading() && !page->notesLoading(); }));
        ASSERT_EQ(page->errorText(), QString());
    }

    // The demo student's earlier notes of the lesson go, so that the page's list is all the test's.
    void clearNotes(qint64 lessonId)
    {
        for (const LessonNote &note : blockingWait(container->repository().lessonNotes(lessonId))) {
            blockingWait(container->repository().deleteLessonNote(note.id));
        }
    }

    std::optional<Lesson> lessonInChapter(int chapterIndex) const
    {
        // value() gives an empty chapter for an index out of range, so a missing chapter ends in
        // nullopt just like one without a playable lesson.
        for (const Lesson &lesson : course.fasls.value(chapterIndex).lessons) {
            if (lesson.isPlayable()) {
                return lesson;
            }
        }
        return std::nullopt;
    }

    Course course;
    QList<Lesson> playable;
    std::shared_ptr<CountingPlayerServer> calls;
    std::unique_ptr<SecurePlayerPageModel> page;
    // Set when openPage's factory runs; it stays null in the tests that build their page around
    // mpv.
    ScriptedEngine *engine = nullptr;
};

// Of the 100 steps, the 10 multiples of ten leave and reopen the page, 13 others (3, 11, 19 up to
// 99) move on to a prefetched lesson, and the remaining 77 switch at different stages of loading.
// The mix covers starts that are overtaken, prefetches that are used and prefetches that are
// thrown away.
TEST_F(PlayerPageE2eTest, AHundredSwitchesAndLeavesEndEverySessionOnceAndNeverHoldMoreThanTwo)
{
    int takenOver = 0;
    openPage(playable[0]);
    for (int step = 1; step <= 100; ++step) {
        const Lesson &target = playable[(step * 7) % playable.size()];
        if (step % 10 == 0) {
            // Leave through the back button; every fifth leave the page is dropped mid-start instead.
            if (step % 50 == 0) {
                // Reached at steps 50 and 100. The page is destroyed without leave(), so its
                // destruction alone has to see to it that its sessions are ended.
                page.reset();
            } else {
                page->leave();
                ASSERT_TRUE(spinUntil([this] { return page->canPop(); })) << step;
                page.reset();
            }
            openPage(target);
            continue;
        }
        if (step % 8 == 3) {
            // On to the next lesson once its session was prefetched: the page takes that one over.
            ASSERT_TRUE(spinUntil([this] {
                return !page->loading() && page->sessions().prefetchedSession().has_value();
            })) << step;
            // Read before moving on, because afterwards the prefetched session should have become
            // the active one and could no longer be compared.
            const QString prefetched = page->sessions().prefetchedSession()->sessionToken;
            page->openNextLesson();
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); })) << step;
            // Counted rather than asserted at each step; the test asks for at least 5 takeovers
            // out of 13 tries.
            takenOver += page->sessions().sessionToken() == prefetched ? 1 : 0;
            continue;
        }
        switch (step % 4) {
        case 0:
            break; // switch while the previous lesson is still starting
        case 1:
            spinFor(milliseconds{3});
            break;
        default:
            ASSERT_TRUE(spinUntil([this] { return !page->loading(); })) << step;
            // Step 6 waits 30 ms, long enough for a prefetch to begin after its 5 ms delay; step 2
            // goes on with a wait of 0 ms, so the switch tends to come before it.
            spinFor(milliseconds{step % 3 == 0 ? 30 : 0}); // long enough for the prefetch now and then
            break;
        }
        const qint64 from = page->activeLessonId();
        // The target can already be the active lesson, for example after openNextLesson, and then
        // the next entry of the list is taken. With at least three entries that index is a
        // different one, so the call is a real switch.
        page->switchLesson(target.id == from ? playable[(step * 7 + 1) % playable.size()].id : target.id);
    }
    ASSERT_TRUE(spinUntil([this] { return !page->loading(); }));
    EXPECT_EQ(page->errorText(), QString());
    page->leave();
    ASSERT_TRUE(spinUntil([this] { return page->canPop(); }));
    page.reset();
    // An empty held set shows that the page asked for each end; pendingEnds at 0 shows that the
    // server answered. Without the second wait the heartbeats below could reach a session whose
    // end is still on its way.
    ASSERT_TRUE(spinUntil([this] { return calls->pendingEnds == 0 && calls->held.isEmpty(); }))
        << calls->held.size() << " sessions still held";

    EXPECT_GE(calls->started.size(), 50) << "most lessons got as far as their session";
    EXPECT_LE(calls->maxHeld, 2);
    EXPECT_GE(takenOver, 5);
    for (const QString &token : std::as_const(calls->started)) {
        EXPECT_EQ(calls->endCalls.value(token), 1) << token.toStdString();
    }
    // Each started token was ended once, so equal sizes also rule out an end call for a token that
    // no start returned.
    EXPECT_EQ(calls->endCalls.size(), calls->started.size());
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
    // The server agrees: every session it opened is over.
    for (const QString &token : std::as_const(calls->started)) {
        try {
            // A heartbeat to an ended session must be refused with 410, so the exception is the
            // expected path and the line after this one runs when a session has survived.
            blockingWait(container->repository().heartbeat(token, 0, 0, false));
            ADD_FAILURE() << "session still alive: " << token.toStdString();
        } catch (const ApiException &error) {
            EXPECT_EQ(error.status(), 410) << token.toStdString();
        }
    }
}

TEST_F(PlayerPageE2eTest, NotesOfTheActiveLessonAreWrittenEditedAndDeleted)
{
    const Lesson first = playable[0];
    clearNotes(first.id);
    openPage(first);
    settle();
    ASSERT_TRUE(page->notes().isEmpty());
    // Filled from the dialog's signal, so the title check sees the text the user interface would
    // be given.
    QString dialogTitle;
    QObject::connect(page.get(), &SecurePlayerPageModel::noteDialogRequested,
                     [&dialogTitle](const QString &title, const QString &) { dialogTitle = title; });

    // Written at 65.9 s: stored at 65 s; the player pauses for the dialog and plays on after it.
    engine->setPositionState(milliseconds{65'900});
    // Checked first, so that the pause seen once the dialog is open is known to come from
    // composeNote.
    ASSERT_TRUE(engine->playing());
    page->composeNote();
    ASSERT_TRUE(spinUntil([this] { return page->noteDialogOpen(); }));
    EXPECT_FALSE(engine->playing());
    EXPECT_EQ(dialogTitle, QStringLiteral("یادداشت · 1:05"));
    page->answerNoteDialog(true, QStringLiteral("  second moment  "));
    ASSERT_TRUE(spinUntil([this] { return page->notes().size() == 1; }));
    EXPECT_EQ(page->notes()[0].positionSeconds, 65);
    EXPECT_EQ(page->notes()[0].body, QStringLiteral("second moment"));
    EXPECT_EQ(page->noteList()->data(page->noteList()->index(0), PlayerNoteList::ClockRole).toString(),
              QStringLiteral("1:05"));
    ASSERT_TRUE(spinUntil([this] { return engine->playing(); }));

    // Only spaces: nothing is created, playback resumes.
    page->composeNote();
    ASSERT_TRUE(spinUntil([this] { return page->noteDialogOpen(); }));
    page->answerNoteDialog(true, QStringLiteral("   "));
    ASSERT_TRUE(spinUntil([this] { return engine->playing(); }));
    // Gives a wrongly sent request time to answer and show up in the list; without the wait the
    // unchanged size would prove little.
    spinFor(milliseconds{100});
    EXPECT_EQ(page->notes().size(), 1);

    // An earlier moment sorts first.
    engine->setPositionState(seconds{10});
    page->composeNote();
    ASSERT_TRUE(spinUntil([this] { return page->noteDialogOpen(); }));
    page->answerNoteDialog(true, QStringLiteral("first moment"));
    ASSERT_TRUE(spinUntil([this] { return page->notes().size() == 2; }));
    // Written second but placed at 10 s, so this fails if the list keeps the order of creation
    // instead of sorting by position.
    EXPECT_EQ(page->notes()[0].positionSeconds, 10);
    EXPECT_EQ(page->notes()[1].positionSeconds, 65);

    // Edited in place; then deleted without a question.
    const qint64 editedId = page->notes()[1].id;
    page->editNote(editedId);
    ASSERT_TRUE(spinUntil([this] { return page->noteDialogOpen(); }));
    EXPECT_EQ(dialogTitle, QStringLiteral("ویرایش یادداشت · 1:05"));
    page->answerNoteDialog(true, QStringLiteral("edited"));
    ASSERT_TRUE(spinUntil([this] { return page->notes()[1].body == QStringLiteral("edited"); }));
    // The same id shows that the note was changed in place, not deleted and written anew.
    EXPECT_EQ(page->notes()[1].id, editedId);
    // Index 0 is the note at 10 s, so the edited one must remain and move up to index 0.
    page->deleteNote(page->notes()[0].id);
    ASSERT_TRUE(spinUntil([this] { return page->notes().size() == 1; }));
    EXPECT_EQ(page->notes()[0].id, editedId);

    // The server keeps what the page shows.
    const QList<LessonNote> stored = blockingWait(container->repository().lessonNotes(first.id));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].body, QStringLiteral("edited"));
}

TEST_F(PlayerPageE2eTest, AnswersForALessonLeftMeanwhileStayOutOfTheNewLessonsNotes)
{
    const Lesson first = playable[0];
    const Lesson second = playable[1];
    clearNotes(first.id);
    clearNotes(second.id);
    // Gives the first lesson a note that would be visible in the second lesson's list if the late
    // load were applied there.
    blockingWait(container->repository().createLessonNote(first.id, QStringLiteral("kept on the first"), 12));
    openPage(first);
    settle();
    ASSERT_EQ(page->notes().size(), 1);

    // A note dialog of the first lesson answered after the switch, and a notes load of the first
    // lesson that answers after it.
    page->composeNote();
    ASSERT_TRUE(spinUntil([this] { return page->noteDialogOpen(); }));
    // The task is started here for the first lesson but awaited after the switch. The test does
    // not spin the event loop in between, so its answer is handled when the page already shows the
    // second lesson.
    auto lateLoad = page->lessonNotes()._loadLessonNotes();
    page->switchLesson(second.id);
    page->answerNoteDialog(true, QStringLiteral("written on the first"));
    blockingWait(std::move(lateLoad));
    settle();
    spinFor(milliseconds{200});
    EXPECT_EQ(page->activeLessonId(), second.id);
    EXPECT_TRUE(page->notes().isEmpty()) << page->notes().value(0).body.toStdString();

    const QList<LessonNote> stored = blockingWait(container->repository().lessonNotes(first.id));
    // One note was created at the start of the test, the other comes from the dialog answered
    // after the switch. The dialog must therefore remember the lesson it was opened for.
    EXPECT_EQ(stored.size(), 2) << "the late note was still saved for its own lesson";
}

TEST_F(PlayerPageE2eTest, TheBookmarkButtonSavesTheActiveLessonWithItsChapter)
{
    const std::optional<Lesson> firstChapter = lessonInChapter(0);
    const std::optional<Lesson> secondChapter = lessonInChapter(1);
    ASSERT_TRUE(firstChapter && secondChapter);
    openPage(*firstChapter);
    settle();
    // The page was opened in one chapter and switched to another, so a chapter remembered from the
    // opening would put the wrong faslId into the bookmark.
    page->switchLesson(secondChapter->id);
    settle();
    engine->setPositionState(milliseconds{42'700});
    EXPECT_FALSE(page->bookmarked());
    page->toggleBookmark();
    ASSERT_TRUE(spinUntil([this] { return page->bookmarked(); }));

    const QList<BookmarkItem> saved = blockingWait(container->repository().bookmarks());
    const auto found = std::find_if(saved.cbegin(), saved.cend(),
                                    [&](const BookmarkItem &item) { return item.lessonId == secondChapter->id; });
    ASSERT_NE(found, saved.cend());
    EXPECT_EQ(found->faslId, secondChapter->faslId);
    // 42.7 s is cut to whole seconds, not rounded to 43.
    EXPECT_EQ(found->positionSeconds, 42);

    page->switchLesson(firstChapter->id);
    // Checked without spinning, so the mark has to be cleared within the call to switchLesson
    // itself.
    EXPECT_FALSE(page->bookmarked()) << "switching clears the filled mark";
}

// The real engine (decoding headless) behind the page: once the lesson plays, the engine holds
// every one of the lesson's settings and the container format of its session, and the student's
// volume reaches it.
TEST_F(PlayerPageE2eTest, TheRealEngineHoldsTheLessonsSettingsAndTheVolume)
{
    PlayerPageInputs inputs;
    inputs.course = course;
    inputs.lesson = *course.lessonById(1); // MPEG-TS
    inputs.seekSeconds = 0;
    // Points into the engine the page owns, so it is usable while this page lives. The later
    // switch keeps the same engine, which is why the pointer can be read again after it.
    MpvEngine *mpv = nullptr;
    page = std::make_unique<SecurePlayerPageModel>(calls, inputs, [&mpv] {
        MpvEngineOptions options;
        options.videoOutput = QStringLiteral("null");
        options.audioOutput = QStringLiteral("null");
        auto made = std::make_unique<MpvEngine>(options);
        mpv = made.get();
        return made;
    });
    page->start();
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, milliseconds{60'000}));
    ASSERT_EQ(page->errorText(), QString());

    // The engine writes numbers back in its own form ("1.500000" for "1.5").
    const auto same = [](const QString &held, const QString &set) {
        bool heldIsNumber = false;
        bool setIsNumber = false;
        const double heldNumber = held.toDouble(&heldIsNumber);
        const double setNumber = set.toDouble(&setIsNumber);
        // Compared as numbers if both texts parse as such; otherwise the texts must be identical,
        // which also fails a number held against a word.
        return heldIsNumber && setIsNumber ? heldNumber == setNumber : held == set;
    };
    std::vector<EngineSetting> expected = lessonTuningProperties();
    expected.insert(expected.end(), lessonPictureProperties().cbegin(), lessonPictureProperties().cend());
    // The container format is not in the two shared lists because it follows the lesson: mpegts
    // here and mp4 after the switch below.
    expected.emplace_back(QStringLiteral("demuxer-lavf-format"), QStringLiteral("mpegts"));
    for (const auto &[name, value] : expected) {
        const std::optional<QString> held = mpv->propertyText(name);
        // Stops before the value is dereferenced if the engine has no such property, and names it.
        ASSERT_TRUE(held.has_value()) << name.toStdString();
        EXPECT_TRUE(same(*held, value)) << name.toStdString() << ": " << held->toStdString();
    }

    // The engine is polled because the new volume may arrive later. A property that cannot be read
    // turns into 0 and keeps the wait going instead of passing.
    page->setVolume(40);
    EXPECT_TRUE(
        spinUntil([mpv] { return mpv->propertyText(QStringLiteral("volume")).value_or(QString()).toDouble() == 40; }));

    // On to an MP4 lesson in the same engine: it is read as MP4, not as MPEG-TS.
    const std::optional<Lesson> mp4 = course.lessonById(2); // MP4
    ASSERT_TRUE(mp4 && mp4->isPlayable());
    // The wait below also asks for a position above 0, because a finished load alone would not
    // show that the MP4 data is being decoded.
    page->switchLesson(mp4->id);
    ASSERT_TRUE(
        spinUntil([&] { return page->activeLessonId() == mp4->id && !page->loading() && page->positionMs() > 0; },
                  milliseconds{60'000}))
        << page->errorText().toStdString();
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(mpv->propertyText(QStringLiteral("demuxer-lavf-format")).value_or(QString()), QStringLiteral("mp4"));
}

// A lesson opened at a moment (a resume point, a bookmark) starts there in the real engine, in
// both containers, without reading from the start and seeking afterwards.
TEST_F(PlayerPageE2eTest, TheRealEngineStartsALessonWhereItIsOpenedAt)
{
    for (const qint64 lessonId : {qint64{1}, qint64{2}}) { // MPEG-TS, then MP4
        SCOPED_TRACE(lessonId);
        const std::optional<Lesson> lesson = course.lessonById(lessonId);
        ASSERT_TRUE(lesson && lesson->isPlayable()); // 40 s and 45 s long
        PlayerPageInputs inputs;
        inputs.course = course;
        inputs.lesson = *lesson;
        inputs.seekSeconds = 20;
        page = std::make_unique<SecurePlayerPageModel>(calls, inputs, [] {
            MpvEngineOptions options;
            options.videoOutput = QStringLiteral("null");
            options.audioOutput = QStringLiteral("null");
            return std::make_unique<MpvEngine>(options);
        });
        // Stays true once a seek was seen and is connected before start(), so even a seek that is
        // over before the checks run is caught.
        bool sought = false;
        QObject::connect(page.get(), &SecurePlayerPageModel::seekingChanged,
                         [this, &sought] { sought = sought || page->seeking(); });
        page->start();
        ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing() && page->positionMs() > 0; },
                              milliseconds{60'000}))
            << page->errorText().toStdString();
        EXPECT_EQ(page->errorText(), QString());
        // The lower bound shows that the lesson did not begin at 0; the upper one leaves 6 s for
        // what plays between opening and this check.
        EXPECT_GE(page->positionMs(), 20'000);
        EXPECT_LT(page->positionMs(), 26'000);
        EXPECT_FALSE(sought);
        // The page's connection refers to this round's sought variable, so the page has to go
        // before the loop body ends.
        page.reset();
        spinFor(milliseconds{20});
    }
}

// The real engine (decoding headless) through the real proxy, with the page's own 8 s
// heartbeat: a resume question left open for 20 s and then closed leaves the resume point where
// it was on a server that stores every reported position.
TEST_F(PlayerPageE2eTest, AResumeQuestionLeftOpenAndClosedKeepsTheResumePoint)
{
    // At least 30 s long, so that the resume point at 15 s lies well inside the lesson, and not
    // completed yet.
    const auto watched = std::find_if(playable.cbegin(), playable.cend(), [](const Lesson &lesson) {
        return !lesson.isCompleted && lesson.durationSeconds >= 30;
    });
    ASSERT_NE(watched, playable.cend());
    const qint64 lessonId = watched->id;
    // Asks the repository for the course on each call instead of using the fixture's copy, which
    // was loaded before the test changed the position.
    const auto storedPosition = [&] {
        const Course now = blockingWait(container->repository().courseDetailCached(1)).item;
        return now.lessonById(lessonId).value_or(Lesson{}).positionSeconds;
    };
    // The student watched to 0:15 earlier.
    const PlaybackSession earlier = blockingWait(container->repository().startPlayback(lessonId));
    blockingWait(container->repository().heartbeat(earlier.sessionToken, 15, 8, true));
    blockingWait(container->repository().endPlayback(earlier.sessionToken));
    ASSERT_EQ(storedPosition(), 15);

    PlayerPageInputs inputs;
    // Loaded again after the earlier session: the copy from SetUp still has the position from
    // before it, and the question must mention 0:15. seekSeconds is left unset here, unlike in the
    // two tests above.
    inputs.course = blockingWait(container->repository().courseDetailCached(1)).item;
    inputs.lesson = *inputs.course.lessonById(lessonId);
    page = std::make_unique<SecurePlayerPageModel>(calls, inputs, [] {
        MpvEngineOptions options;
        options.videoOutput = QStringLiteral("null");
        options.audioOutput = QStringLiteral("null");
        return std::make_unique<MpvEngine>(options);
    });
    QString body;
    QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested,
                     [&body](const QString &, const QString &text) { body = text; });
    page->start();
    ASSERT_TRUE(spinUntil([this] { return page->resumeQuestionOpen(); }, milliseconds{60'000}));
    EXPECT_TRUE(body.startsWith(QStringLiteral("قبلاً تا 0:15 "))) << body.toStdString();
    // Saved while the session is open, since it is needed after closing to pick out its heartbeats
    // and its end call.
    const QString token = *page->sessions().sessionToken();

    // With a heartbeat every 8 s, a wait of 20 s covers the timer's beats at about 8 s and 16 s;
    // together with the one from the warm-up that makes the three expected below.
    spinFor(seconds{20});
    ASSERT_TRUE(page->resumeQuestionOpen());
    QList<CountingPlayerServer::Beat> beats;
    for (const CountingPlayerServer::Beat &beat : std::as_const(calls->beats)) {
        if (beat.token == token) {
            beats.append(beat);
        }
    }
    ASSERT_GE(beats.size(), 3) << "the warm-up's and two of the timer's while the question was open";
    for (const CountingPlayerServer::Beat &beat : std::as_const(beats)) {
        // The server stores the position of each heartbeat, so a single beat reporting 0 would
        // wipe out the resume point. Played seconds must stay at 0 too, because nothing is watched
        // while the question is open.
        EXPECT_EQ(beat.position, 15);
        EXPECT_EQ(beat.played, 0);
        EXPECT_FALSE(beat.playing);
    }
    EXPECT_EQ(storedPosition(), 15);

    // Closed from the question: the page goes and its session ends; the resume point stays.
    page->dismissResumeQuestion();
    ASSERT_TRUE(spinUntil([this] { return page->canPop(); }));
    // canPop may come before the server has answered the end call, so the stored position is read
    // after this wait.
    ASSERT_TRUE(spinUntil([this] { return calls->pendingEnds == 0; }));
    EXPECT_EQ(calls->endCalls.value(token), 1);
    page.reset();
    EXPECT_EQ(storedPosition(), 15);
    // Asks the server for its own resume point through a new session, a second source besides the
    // course data. That session is ended again so that none stays open.
    const PlaybackSession next = blockingWait(container->repository().startPlayback(lessonId));
    EXPECT_EQ(next.resumeSeconds, 15);
    blockingWait(container->repository().endPlayback(next.sessionToken));
}
