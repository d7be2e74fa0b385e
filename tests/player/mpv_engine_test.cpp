/*
 * Drives the real libmpv engine without picture or sound and checks what a player relies on: media
 * facts, pausing, seeking, speed, completion and errors. The fixture adds an engine and a signal
 * log to the signed-in client; its tests open a lesson through the stream proxy, then spin until
 * the engine's state or the log shows the awaited event, because libmpv reports changes
 * asynchronously. The tests that stand alone need no server and cover library loading, creation
 * options, property names and calls without media.
 */
#include "EngineError.h"
#include "EngineTestSupport.h"
#include "LessonProperties.h"
#include "MpvLibrary.h"
#include "RecordingEngine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>

#include <cstdlib>

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;

namespace {

// The null outputs let the tests run on machines without a display or sound device.
MpvEngineOptions headless()
{
    MpvEngineOptions options;
    options.videoOutput = QStringLiteral("null");
    options.audioOutput = QStringLiteral("null");
    return options;
}

// Everything the engine reported, in order.
struct EngineLog {
    explicit EngineLog(PlaybackEngine &engine)
    {
        QObject::connect(&engine, &PlaybackEngine::completed, [this](bool atEnd) { completions.push_back(atEnd); });
        QObject::connect(&engine, &PlaybackEngine::errorOccurred, [this](const QString &text) { errors.append(text); });
        QObject::connect(&engine, &PlaybackEngine::playingChanged,
                         [this](bool playing) { playingChanges.push_back(playing); });
    }
    std::vector<bool> completions;
    QStringList errors;
    std::vector<bool> playingChanges;
};

class MpvEngineAgainstServer : public PlayerAgainstServer {
protected:
    void SetUp() override
    {
        PlayerAgainstServer::SetUp();
        engine = std::make_unique<MpvEngine>(headless());
        log = std::make_unique<EngineLog>(*engine);
    }
    void TearDown() override
    {
        log.reset();
        // Released before the base class stops the proxy, so the engine is not left reading from a
        // stream whose source has gone.
        engine.reset();
        PlayerAgainstServer::TearDown();
    }

    // Opens the lesson through the proxy with the lesson properties, as the player does.
    void openLesson(qint64 lessonId, bool play)
    {
        // Has to come first: it fills `session`, whose isMpegTs selects the demuxer below. The
        // properties in turn precede open(), because libmpv applies the demuxer choice when it
        // loads the media.
        const QUrl url = proxyFor(lessonId);
        blockingWait(applyLessonProperties(*engine, session.isMpegTs));
        blockingWait(engine->open(url, play));
        // A known duration is the sign that the media has been opened; open() returning is not
        // taken as proof.
        ASSERT_TRUE(spinUntil([this] { return engine->duration() > 0ms; }, 30s)) << errorsText();
    }

    // Also ends on an error, so that a broken stream does not use up the whole 120 s. True only if
    // the first completion was reported at the media's end; a stop, an error alone or a timeout
    // gives false.
    bool waitForCompletion()
    {
        return spinUntil([this] { return !log->completions.empty() || !log->errors.isEmpty(); }, 120s)
            && !log->completions.empty() && log->completions.front();
    }

    [[nodiscard]] std::string errorsText() const { return log->errors.join(QStringLiteral(" | ")).toStdString(); }

    std::unique_ptr<MpvEngine> engine;
    std::unique_ptr<EngineLog> log;
};

// Where the playhead is as the seek's task ends: what the page's seek logic reads next.
QCoro::Task<std::chrono::milliseconds> seekAndRead(PlaybackEngine &engine, std::chrono::milliseconds target)
{
    QCoro::Task<void> seek = engine.seek(target);
    co_await seek;
    // Read in the same coroutine, since playback could move the position on before a caller got to
    // ask for it.
    co_return engine.position();
}

// Whole seconds, rounded down, in either direction: 30 s against 31.9 s gives 1, so a bound of 1
// accepts any difference below 2 s.
qint64 secondsOff(std::chrono::milliseconds a, std::chrono::milliseconds b)
{
    return std::llabs((a - b).count()) / 1000;
}

} // namespace

TEST_F(MpvEngineAgainstServer, MpegTsLessonReportsItsMediaPlaysPausesAndCompletesAtItsEnd)
{
    openLesson(kLessonTs30s, true);
    ASSERT_TRUE(session.isMpegTs);
    EXPECT_EQ(engine->propertyText(QStringLiteral("file-format")).value_or(QString()), QStringLiteral("mpegts"));
    EXPECT_LE(secondsOff(engine->duration(), 30s), 1) << engine->duration().count();
    // The duration can be known before a picture is decoded, so the size and state checks below
    // wait for a width and a moving playhead.
    ASSERT_TRUE(spinUntil([this] { return engine->position() > 1s && engine->videoWidth() > 0; }, 30s)) << errorsText();
    EXPECT_TRUE(engine->playing());
    EXPECT_FALSE(engine->buffering());
    EXPECT_EQ(engine->videoWidth(), 320);
    EXPECT_EQ(engine->videoHeight(), 180);
    EXPECT_DOUBLE_EQ(engine->rate(), 1.0);
    // The demuxer reads ahead of the playhead.
    EXPECT_TRUE(spinUntil([this] { return engine->bufferedPosition() > engine->position(); }, 10s));

    blockingWait(engine->pause());
    ASSERT_TRUE(spinUntil([this] { return !engine->playing(); }, 5s));
    const auto pausedAt = engine->position();
    // A condition that never holds makes this a fixed 300 ms wait, long enough for a playhead that
    // was still moving to show.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(engine->position(), pausedAt);
    blockingWait(engine->play());
    // The playing flag alone would not prove that the playhead moves again.
    ASSERT_TRUE(spinUntil([this, pausedAt] { return engine->playing() && engine->position() > pausedAt; }, 10s));

    // Jumps to about 27 s of the 30 s lesson, so the end comes without playing all of it.
    blockingWait(engine->seek(engine->duration() - 3s));
    ASSERT_TRUE(waitForCompletion()) << errorsText();
    // Comparing the whole list also proves that completion was reported just once.
    EXPECT_EQ(log->completions, std::vector<bool>{true});
    // The media stays open at its end, paused.
    EXPECT_FALSE(engine->playing());
    EXPECT_LE(engine->duration() - engine->position(), 1s);
    EXPECT_TRUE(log->errors.isEmpty()) << errorsText();
}

TEST_F(MpvEngineAgainstServer, Mp4LessonPlaysFromStartToCompletionAtFourTimesTheSpeed)
{
    openLesson(kLessonMp4_35s, false);
    ASSERT_FALSE(session.isMpegTs);
    EXPECT_LE(secondsOff(engine->duration(), 35s), 1);
    EXPECT_FALSE(engine->playing());
    // Set while the lesson is still paused, so all of it plays at this speed: 35 s take about 9 s,
    // far below the limit in waitForCompletion().
    blockingWait(engine->setRate(4.0));
    EXPECT_TRUE(spinUntil([this] { return engine->rate() == 4.0; }, 5s));
    blockingWait(engine->play());
    ASSERT_TRUE(waitForCompletion()) << errorsText();
    EXPECT_EQ(log->completions, std::vector<bool>{true});
    EXPECT_LE(engine->duration() - engine->position(), 1s);
    EXPECT_TRUE(log->errors.isEmpty()) << errorsText();

    // Stopping a media already reported complete adds no second report.
    blockingWait(engine->stop());
    // The result is not checked: the wait only gives the stop up to 5 s to take effect before the
    // log is compared again.
    spinUntil([this] { return engine->duration() == 0ms; }, 5s);
    EXPECT_EQ(log->completions, std::vector<bool>{true});
}

TEST_F(MpvEngineAgainstServer, SeeksLandWithinTwoSecondsOfTheirTargetsAcrossTheMedia)
{
    openLesson(kLessonLongTs, true);
    EXPECT_LE(secondsOff(engine->duration(), 300s), 1);
    // The targets jump forwards and backwards, from the very start to 13 s before the end of the
    // 300 s lesson.
    for (const auto target : {200s, 20s, 287s, 61s, 0s}) {
        const auto landed = blockingWait(seekAndRead(*engine, target));
        EXPECT_LE(secondsOff(landed, target), 2)
            << "target " << target.count() << " s, landed at " << landed.count() << " ms";
    }
    // Playback goes on from the last landing point.
    const auto landed = engine->position();
    EXPECT_TRUE(spinUntil([&] { return engine->position() > landed + 500ms; }, 10s));

    // Stopping before the end reports an incomplete media.
    blockingWait(engine->stop());
    ASSERT_TRUE(spinUntil([this] { return !log->completions.empty(); }, 10s));
    // False marks a media that was stopped early, in contrast to the true reported at a natural
    // end.
    EXPECT_EQ(log->completions, std::vector<bool>{false});
    EXPECT_FALSE(engine->playing());
    EXPECT_TRUE(log->errors.isEmpty()) << errorsText();
}

TEST_F(MpvEngineAgainstServer, LongLessonPlaysOnPastTheProxysLargestAnswer)
{
    // The proxy answers at most 2.5 MiB per request, about 50 s of this lesson: the engine has to
    // ask again for the rest, on a new connection.
    openLesson(kLessonLongTs, true);
    blockingWait(engine->setRate(8.0));
    // 75 s lies beyond what one answer covers, so getting there takes at least a second request.
    // At eight times the speed that is about 10 s of playing, and the rest of the 90 s is reserve.
    EXPECT_TRUE(spinUntil([this] { return engine->position() > 75s; }, 90s))
        << "stopped at " << engine->position().count() << " ms";
    EXPECT_TRUE(log->errors.isEmpty()) << errorsText();
}

TEST_F(MpvEngineAgainstServer, UnreachableAddressReportsFailedToOpenWithoutTheUrlToken)
{
    // Listening without a port number makes the system pick a free one; closing the server again
    // leaves an address where a connection should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/media.ts?t=secret-token").arg(port));
    blockingWait(engine->open(url, true));
    ASSERT_TRUE(spinUntil([this] { return !log->errors.isEmpty(); }, 30s));
    // One failure must give one report, not one per attempt or per libmpv message.
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors.front().contains(QStringLiteral("Failed to open"))) << errorsText();
    // Host, port and path stay in the message to help with diagnosis, while the query that carries
    // the token must be missing from it.
    EXPECT_TRUE(log->errors.front().contains(QStringLiteral("127.0.0.1:%1/media.ts").arg(port))) << errorsText();
    EXPECT_FALSE(log->errors.front().contains(QStringLiteral("secret-token"))) << errorsText();
    EXPECT_TRUE(log->completions.empty());
    EXPECT_FALSE(engine->playing());
    EXPECT_FALSE(engine->buffering());

    // The engine opens the next media normally after a failed one.
    openLesson(kLessonTs40s, true);
    // Uses the same engine as the failed open, so state left over from the failure would show
    // here.
    EXPECT_TRUE(spinUntil([this] { return engine->position() > 0ms; }, 30s)) << errorsText();
}

// libmpv and its codec tree stay out of the process until a player needs them; loading them in
// the background while an engine is being made loads them once.
TEST(MpvEngineAlone, LibmpvIsLoadedOnlyWhenAPlayerNeedsIt)
{
    // On Linux this file lists what is mapped into the process, including loaded libraries. The
    // answer is also false if it cannot be opened, which is why the checks below depend on
    // canSeeMaps.
    const auto mapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv");
    };
    // A loaded library stays visible to the whole process, so the "not yet loaded" checks mean
    // something only before its first use.
    if (MpvLibrary::isLoaded()) {
        GTEST_SKIP() << "an earlier test in this process loaded libmpv";
    }
    const bool canSeeMaps = QFile::exists(QStringLiteral("/proc/self/maps"));
    // Asking for the version must not load the library itself; the mapping check that follows
    // would reveal it.
    EXPECT_TRUE(MpvLibrary::apiVersion().isEmpty());
    if (canSeeMaps) {
        EXPECT_FALSE(mapped()) << "libmpv is linked into the program";
    }

    // Nothing waits for the background load, so the engine is created while it may still be
    // running and must find the library ready all the same.
    MpvLibrary::loadInBackground();
    MpvEngine engine(headless());
    EXPECT_TRUE(MpvLibrary::isLoaded());
    // Only the part before the first dot is compared, so "2.1" and "2.3" both pass.
    EXPECT_EQ(MpvLibrary::apiVersion().section(QLatin1Char('.'), 0, 0), QStringLiteral("2"));
    if (canSeeMaps) {
        EXPECT_TRUE(mapped());
    }
    blockingWait(engine.setProperty(QStringLiteral("volume"), QStringLiteral("50")));
}

TEST(MpvEngineAlone, EveryLessonPropertyIsAcceptedByLibmpv)
{
    // The recorder only borrows this engine, so it is declared first and destroyed last.
    const auto engine = std::make_unique<MpvEngine>(headless());
    RecordingEngine recorder(engine.get());
    blockingWait(applyLessonProperties(recorder, true));
    // applyLessonProperties() swallows refusals, so they have to be found in the record: a refusal
    // within a list leaves fewer than 17 calls, and one at the last name shows in its accepted
    // flag.
    ASSERT_EQ(recorder.calls.size(), 17);
    for (const auto &call : recorder.calls) {
        EXPECT_TRUE(call.accepted) << call.name.toStdString();
    }
    EXPECT_EQ(engine->propertyText(QStringLiteral("cache")), QStringLiteral("no"));
    EXPECT_EQ(engine->propertyText(QStringLiteral("hr-seek")), QStringLiteral("no"));
    EXPECT_EQ(engine->propertyText(QStringLiteral("video-sync")), QStringLiteral("display-vdrop"));
    EXPECT_EQ(engine->propertyText(QStringLiteral("demuxer-lavf-format")), QStringLiteral("mpegts"));
    // Compared as a number, because the engine may write 1.5 with more decimals.
    EXPECT_EQ(engine->propertyText(QStringLiteral("demuxer-readahead-secs")).value_or(QString()).toDouble(), 1.5);
    // A name the engine does not know is refused with its text.
    try {
        blockingWait(engine->setProperty(QStringLiteral("no-such-property"), QStringLiteral("1")));
        ADD_FAILURE() << "an unknown property was accepted";
    } catch (const EngineError &e) {
        // Only the prefix is checked, as the rest is the engine's own wording.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("no-such-property: "))) << e.message().toStdString();
    }
}

TEST_F(MpvEngineAgainstServer, ReleasingTheEngineEndsWaitingTasksAndRefusesNewOnes)
{
    openLesson(kLessonTs40s, true);
    // Started, not yet answered: the release ends it with an error instead of leaving it hanging.
    QCoro::Task<void> seek = engine->seek(20s);
    // Called while the seek's task is still held here, so the task has to survive the release and
    // carry the error to whoever awaits it.
    engine->dispose();
    EXPECT_THROW(blockingWait(std::move(seek)), EngineError);
    EXPECT_THROW(blockingWait(engine->play()), EngineError);
    EXPECT_THROW(blockingWait(engine->setProperty(QStringLiteral("cache"), QStringLiteral("no"))), EngineError);
    // A second release has to be harmless, and the fixture destroys the engine after this as well.
    engine->dispose();
    // The failures above go to the awaiting callers; they must not be reported as playback errors
    // too.
    EXPECT_TRUE(log->errors.isEmpty()) << errorsText();
}

TEST(MpvEngineAlone, SeekingWithoutMediaFails)
{
    MpvEngine engine(headless());
    EXPECT_THROW(blockingWait(engine.seek(5s)), EngineError);
    // Pausing and playing without media only change the state the next media starts in.
    EXPECT_NO_THROW(blockingWait(engine.pause()));
    EXPECT_NO_THROW(blockingWait(engine.play()));
    // Although play() was accepted, nothing is open, so the engine must not claim to be playing.
    EXPECT_FALSE(engine.playing());
}

TEST(MpvEngineAlone, CreationOptionsAreInForce)
{
    MpvEngine engine(headless());
    // An unavailable property becomes an empty text, so it fails a comparison instead of ending
    // the test with an exception.
    const auto text
        = [&engine](const char *name) { return engine.propertyText(QLatin1String(name)).value_or(QString()); };
    EXPECT_EQ(text("config"), QStringLiteral("no"));
    EXPECT_EQ(text("title"), QStringLiteral("Tarnik"));
    EXPECT_EQ(text("keep-open"), QStringLiteral("yes"));
    EXPECT_EQ(text("idle"), QStringLiteral("yes"));
    EXPECT_EQ(text("vo"), QStringLiteral("null"));
    EXPECT_EQ(text("input-default-bindings"), QStringLiteral("no"));
    // Both directions of the demuxer's buffer share one limit, 8388608 bytes or 8 MiB.
    EXPECT_EQ(text("demuxer-max-bytes"), text("demuxer-max-back-bytes"));
    EXPECT_EQ(text("demuxer-max-bytes"), QStringLiteral("8388608"));
    // Decoder threads are bounded whatever the number of cores.
    const int threads = text("vd-lavc-threads").toInt();
    // The lower bound also catches a missing value, which toInt() turns into 0, and libmpv's own
    // 0, which leaves the number to the decoder.
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 4);
    // Searched for within the text, since this option is a list that can hold other entries.
    EXPECT_TRUE(text("demuxer-lavf-o")
                    .contains(QStringLiteral("protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto")))
        << text("demuxer-lavf-o").toStdString();
    // A new engine is idle: without media it neither plays nor has a duration.
    EXPECT_FALSE(engine.playing());
    EXPECT_EQ(engine.duration(), 0ms);
}
