/*
 * Checks that a display is held while a scripted engine plays and released once when playing
 * stops, by comparing the full log of hold and release calls. PlaybackKeepAwake sits between the
 * engine's playingChanged signal and the recorded display. Its construction, its destruction and
 * the engine's own end must also leave the two calls paired.
 */
#include "PlaybackKeepAwake.h"
#include "ScriptedEngine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace lms;
using lms::test::ScriptedEngine;

namespace {

// The operating system's side, recorded.
class RecordedDisplay : public DisplayKeepAwake {
public:
    void hold() override { calls << QStringLiteral("hold"); }
    void release() override { calls << QStringLiteral("release"); }
    QStringList calls;
};

TEST(PlaybackKeepAwakeTest, DisplayIsHeldExactlyWhileTheEnginePlays)
{
    struct Step {
        const char *name;
        std::function<void(ScriptedEngine &)> act;
        QStringList expected;
    };
    // The steps share one engine and one log, so order matters and each expected list holds the
    // calls since the start, not just the step's own. The repeated reports emit the signal
    // directly, without going through setPlayingState.
    const QList<Step> steps{
        {"playing starts", [](ScriptedEngine &e) { e.setPlayingState(true); }, {"hold"}},
        {"a repeated report holds nothing more", [](ScriptedEngine &e) { emit e.playingChanged(true); }, {"hold"}},
        {"paused", [](ScriptedEngine &e) { e.setPlayingState(false); }, {"hold", "release"}},
        {"a repeated pause releases nothing more",
         [](ScriptedEngine &e) { emit e.playingChanged(false); },
         {"hold", "release"}},
        {"playing again", [](ScriptedEngine &e) { e.setPlayingState(true); }, {"hold", "release", "hold"}},
    };
    RecordedDisplay display;
    ScriptedEngine engine;
    {
        PlaybackKeepAwake keepAwake(engine, display);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            step.act(engine);
            EXPECT_EQ(display.calls, step.expected);
        }
        EXPECT_TRUE(keepAwake.held());
    }
    // The page went away while the lesson played.
    EXPECT_EQ(display.calls, (QStringList{"hold", "release", "hold", "release"}));
}

TEST(PlaybackKeepAwakeTest, EngineAlreadyPlayingOrGoingAwayWhilePlaying)
{
    RecordedDisplay display;
    auto engine = std::make_unique<ScriptedEngine>();
    engine->setPlayingState(true);
    // The engine plays before the observer exists, so the hold must come from reading its state at
    // construction, as no signal follows.
    PlaybackKeepAwake keepAwake(*engine, display);
    EXPECT_EQ(display.calls, QStringList{"hold"});

    // An engine destroyed without a last report still lets the display sleep, once.
    engine.reset();
    EXPECT_EQ(display.calls, (QStringList{"hold", "release"}));
    EXPECT_FALSE(keepAwake.held());
}

TEST(PlaybackKeepAwakeTest, NeverPlayedNeverHeld)
{
    RecordedDisplay display;
    {
        // Declared in this order, keepAwake is destroyed before the engine; without an earlier
        // hold neither end may add a release.
        ScriptedEngine engine;
        PlaybackKeepAwake keepAwake(engine, display);
        engine.setBufferingState(true);
        engine.setPositionState(std::chrono::milliseconds{400});
    }
    EXPECT_TRUE(display.calls.isEmpty());
}

} // namespace
