// The player's own controls in a real window, driven with the pointer and the keyboard as a
// student drives them: the seek bar, the video area's keys, its double click and wheel.
#include "CourseTestSupport.h"
#include "PlayerWindowTest.h"
#include "SecurePlayerPageModel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

using namespace lms;

namespace {

class PlayerControlsWindowTest : public test::PlayerWindowTest {
protected:
    // A long lesson opened from its start, playing.
    SecurePlayerPageModel *playingLesson()
    {
        std::optional<PlayerPageInputs> inputs = inputsFromCoursePage(longPlayableLesson);
        if (!inputs) {
            return nullptr;
        }
        inputs->seekSeconds = 0;
        QQuickWindow *shown = showPlayer(*inputs);
        if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) {
            return nullptr;
        }
        SecurePlayerPageModel *model = player();
        const bool playing
            = model != nullptr
            && test::waitUntil(
                  [&] {
                      return !model->loading() && model->durationMs() > 20'000 && model->playing() && !model->seeking();
                  },
                  60'000);
        return playing ? model : nullptr;
    }

    QQuickItem *named(const char *objectName) const
    {
        return itemNamed(window->contentItem(), QString::fromLatin1(objectName));
    }

    // Where on the screen the seek bar's track is at `fraction` of its length.
    QPoint onTrack(double fraction) const
    {
        QQuickItem *bar = named("seekBar");
        const double track = bar->width() - 24;
        return bar->mapToScene(QPointF(12 + fraction * track, bar->height() / 2)).toPoint();
    }

    QPoint centreOf(const char *objectName) const
    {
        QQuickItem *item = named(objectName);
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Waits for a seek to finish and answers where playback stands, in seconds.
    double settledSeconds(SecurePlayerPageModel *model) const
    {
        test::spinFor(std::chrono::milliseconds{300});
        EXPECT_TRUE(test::waitUntil([&] { return !model->seeking(); }, 20'000));
        return static_cast<double>(model->positionMs()) / 1000.0;
    }
};

} // namespace

TEST_F(PlayerControlsWindowTest, TheSeekBarReadsLeftToRightAndCommitsOneSeekWhereThePointerIsReleased)
{
    SecurePlayerPageModel *model = playingLesson();
    ASSERT_NE(model, nullptr);
    QQuickItem *bar = named("seekBar");
    ASSERT_NE(bar, nullptr);
    const double duration = static_cast<double>(model->durationMs()) / 1000.0;

    // A press and drag moves only the thumb: nothing seeks until the release.
    const double before = settledSeconds(model);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onTrack(0.2));
    for (const double fraction : {0.3, 0.45, 0.6}) {
        QTest::mouseMove(window.get(), onTrack(fraction));
        test::spinFor(std::chrono::milliseconds{50});
    }
    EXPECT_TRUE(bar->property("dragging").toBool());
    EXPECT_NEAR(bar->property("dragFraction").toDouble(), 0.6, 0.01);
    EXPECT_FALSE(model->seeking());
    EXPECT_LT(std::abs(static_cast<double>(model->positionMs()) / 1000.0 - before), 5.0)
        << "the engine moved while the thumb was dragged";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onTrack(0.6));
    EXPECT_FALSE(bar->property("dragging").toBool());
    EXPECT_NEAR(settledSeconds(model), 0.6 * duration, 3.0);

    // In a right-to-left window the bar still runs from the start on the left to the end on the right.
    struct Case {
        const char *name;
        double fraction;
    };
    const Case cases[] = {{"near the right end", 0.85}, {"near the left end", 0.1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, onTrack(c.fraction));
        EXPECT_NEAR(settledSeconds(model), c.fraction * duration, 3.0);
    }
}

// A screen reader speaks every change of a focused slider's value and every move of the focus: the
// focused seek bar's value moves with the student's steps, not with every second the lesson plays,
// the bar keeps the focus while a step seeks, and its value follows the lesson again once the
// focus leaves it.
TEST_F(PlayerControlsWindowTest, AFocusedSeekBarsValueMovesOnlyWithTheStudentsSteps)
{
    SecurePlayerPageModel *model = playingLesson();
    ASSERT_NE(model, nullptr);
    QQuickItem *bar = named("seekBar");
    ASSERT_NE(bar, nullptr);
    const auto value = [bar] { return bar->property("value").toDouble(); };
    const auto playedSeconds = [model] { return static_cast<double>(model->positionMs()) / 1000.0; };

    bar->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasActiveFocus());
    const double focusedAt = value();
    EXPECT_NEAR(focusedAt, playedSeconds(), 1.5);
    const double from = playedSeconds();
    ASSERT_TRUE(test::waitUntil([&] { return playedSeconds() >= from + 3.0; }, 20'000));
    EXPECT_EQ(value(), focusedAt) << "the value moved while the lesson played";

    // The bar keeps the focus through the seek its step starts: a reader would otherwise read the
    // page around it again.
    bool focusLeft = false;
    const QMetaObject::Connection watch
        = QObject::connect(window.get(), &QQuickWindow::activeFocusItemChanged, bar,
                           [&] { focusLeft = focusLeft || window->activeFocusItem() != bar; });
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_GE(value(), focusedAt + 12.0) << "a step from where the lesson stands";
    EXPECT_TRUE(test::waitUntil([&] { return !model->seeking(); }, 20'000));
    QObject::disconnect(watch);
    EXPECT_FALSE(focusLeft) << "the focus left the seek bar while it sought";

    bar->setFocus(false);
    ASSERT_FALSE(bar->hasActiveFocus());
    const double unfocusedFrom = playedSeconds();
    ASSERT_TRUE(test::waitUntil([&] { return playedSeconds() >= unfocusedFrom + 2.0; }, 20'000));
    EXPECT_NEAR(value(), playedSeconds(), 1.5);
}

TEST_F(PlayerControlsWindowTest, TheVideoAreaKeysPlaySeekAndChangeTheVolume)
{
    SecurePlayerPageModel *model = playingLesson();
    ASSERT_NE(model, nullptr);
    QQuickItem *area = named("videoArea");
    ASSERT_NE(area, nullptr);
    area->forceActiveFocus();
    ASSERT_TRUE(area->hasActiveFocus());

    // From the middle of the lesson, paused, so that every seek is measured from a still position.
    model->seekTo(model->durationMs() / 2);
    settledSeconds(model);
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return !model->playing(); }, 10'000)) << "Space pauses";
    model->setVolume(50);

    struct Case {
        const char *name;
        Qt::Key key;
        // Seconds the position moves (0: stays), and volume points it changes.
        int seconds;
        int volume;
    };
    const Case cases[] = {
        {"Right: two seconds on", Qt::Key_Right, 2, 0},
        {"Left: two seconds back", Qt::Key_Left, -2, 0},
        {"I: ten seconds on", Qt::Key_I, 10, 0},
        {"J: ten seconds back", Qt::Key_J, -10, 0},
        {"Up: louder", Qt::Key_Up, 0, 5},
        {"Down: quieter", Qt::Key_Down, 0, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double before = static_cast<double>(model->positionMs()) / 1000.0;
        const int volumeBefore = model->volume();
        QTest::keyClick(window.get(), c.key);
        EXPECT_EQ(model->volume(), volumeBefore + c.volume);
        if (c.seconds == 0) {
            continue;
        }
        // Seeks land on key frames, two seconds apart in the lesson: the direction is exact,
        // the distance within one key frame.
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::abs(static_cast<double>(model->positionMs()) / 1000.0 - before) >= 0.5; }, 10'000));
        const double moved = static_cast<double>(model->positionMs()) / 1000.0 - before;
        EXPECT_GT(moved * c.seconds, 0) << "moved " << moved << " s";
        EXPECT_NEAR(moved, c.seconds, 2.5);
    }
    EXPECT_FALSE(model->playing()) << "no key but Space resumes a paused lesson";
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return model->playing(); }, 10'000)) << "Space plays again";
}

TEST_F(PlayerControlsWindowTest, ADoubleClickTogglesFullScreenAndTheWheelChangesTheVolume)
{
    SecurePlayerPageModel *model = playingLesson();
    ASSERT_NE(model, nullptr);
    const QPoint centre = centreOf("videoArea");

    for (const QWindow::Visibility expected : {QWindow::FullScreen, QWindow::Windowed}) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
        EXPECT_TRUE(test::waitUntil([&] { return window->visibility() == expected; }, 5'000))
            << "visibility " << window->visibility();
    }
    // Two clicks far apart in time are not a double click.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
    test::spinFor(std::chrono::milliseconds{600});
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
    test::spinFor(std::chrono::milliseconds{300});
    EXPECT_EQ(window->visibility(), QWindow::Windowed);

    model->setVolume(50);
    struct Case {
        const char *name;
        int angle;
        int volume;
    };
    const Case cases[] = {{"away from the student: louder", 120, 55}, {"towards the student: quieter", -120, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWheelEvent wheel(QPointF(centre), window->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, c.angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window.get(), &wheel);
        EXPECT_EQ(model->volume(), c.volume);
    }
}

// A speed chosen from the keyboard plays at that speed, and the keyboard stays on its chip, where
// the arrows go on to the next one.
TEST_F(PlayerControlsWindowTest, ASpeedChosenFromTheKeyboardKeepsItsChipFocused)
{
    SecurePlayerPageModel *model = playingLesson();
    ASSERT_NE(model, nullptr);
    QList<QQuickItem *> chips = itemsNamed(QStringLiteral("speedChip"));
    std::sort(chips.begin(), chips.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    ASSERT_GE(chips.size(), 2);
    window->requestActivate();
    chips[0]->forceActiveFocus(Qt::TabFocusReason);
    // The bar runs left to right: the next speed lies to the right.
    QTest::keyClick(window.get(), Qt::Key_Right);
    ASSERT_TRUE(chips[1]->hasActiveFocus());
    const QPointer<QQuickItem> chosen = chips[1];
    const QPointer<QQuickItem> before = chips[0];
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return model->rate() > 1.0; }, 10'000));
    QTest::qWait(100);
    ASSERT_FALSE(chosen.isNull() || before.isNull()) << "the chips were made anew";
    EXPECT_TRUE(chosen->hasActiveFocus()) << "the chosen chip lost the keyboard";
    EXPECT_TRUE(chosen->property("selected").toBool());
    EXPECT_FALSE(before->property("selected").toBool());
}
