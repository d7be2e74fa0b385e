// The player page's resume question in a real window, answered from the keyboard: the real QML
// page over the real embedded server, stream proxy and libmpv (decoding headless).
#include "CourseTestSupport.h"
#include "PlayerWindowTest.h"
#include "SecurePlayerPageModel.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

using namespace lms;

namespace {

// Compared with the text of the focused item, so a new caption on the page's buttons has to be
// repeated here.
const QString kContinue = QStringLiteral("ادامه تماشا");
const QString kRestart = QStringLiteral("از ابتدا");

class ResumeQuestionWindowTest : public test::PlayerWindowTest {
protected:
    // The player's inputs as the course page hands them over for a lesson watched to 0:15.
    std::optional<PlayerPageInputs> inputsForWatchedLesson()
    {
        // The first callback writes the viewing history through the repository; the second accepts
        // the lesson only once it reads back at 15 seconds.
        return inputsFromCoursePage(
            longPlayableLesson,
            [this](const Lesson &lesson) {
                // Each call is waited for before the next, since the heartbeat and the end both
                // need the token that the start returns.
                const PlaybackSession earlier = blockingWait(container->repository().startPlayback(lesson.id));
                blockingWait(container->repository().heartbeat(earlier.sessionToken, 15, 8, true));
                blockingWait(container->repository().endPlayback(earlier.sessionToken));
            },
            [](const Lesson &lesson) { return lesson.positionSeconds == 15; });
    }
};

} // namespace

TEST_F(ResumeQuestionWindowTest, TheQuestionIsAnsweredFromTheKeyboard)
{
    // Selects which end state the switch below checks; the first two share their checks except for
    // the resume target.
    enum class Outcome { continued, startedOver, closed };
    struct Case {
        const char *name;
        QList<Qt::Key> keys;
        Outcome outcome;
    };
    // Keys are pressed from the default button, so one Tab reaches the restart button before
    // Enter.
    const Case cases[] = {
        {"Return takes the focused default", {Qt::Key_Return}, Outcome::continued},
        {"Tab, then Enter on the other button", {Qt::Key_Tab, Qt::Key_Enter}, Outcome::startedOver},
        {"Escape closes the player", {Qt::Key_Escape}, Outcome::closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded anew for each row, so that no row starts from the progress the one before it
        // left.
        const std::optional<PlayerPageInputs> inputs = inputsForWatchedLesson();
        ASSERT_TRUE(inputs.has_value());
        QQuickWindow *shown = showPlayer(*inputs);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        SecurePlayerPageModel *model = player();
        ASSERT_NE(model, nullptr);

        // The question opens with its default button focused; Tab moves between the two.
        ASSERT_TRUE(test::waitUntil([&] { return model->resumeQuestionOpen() && focusedText() == kContinue; }, 60'000))
            << focusedText().toStdString();
        // Two Tabs go round the pair and end on the default button, where the row's own keys
        // expect to begin.
        QTest::keyClick(shown, Qt::Key_Tab);
        EXPECT_EQ(focusedText(), kRestart);
        QTest::keyClick(shown, Qt::Key_Tab);
        EXPECT_EQ(focusedText(), kContinue);

        for (const Qt::Key key : c.keys) {
            QTest::keyClick(shown, key);
        }
        switch (c.outcome) {
        case Outcome::continued:
        case Outcome::startedOver:
            ASSERT_TRUE(test::waitUntil([&] { return !model->loading(); }, 60'000));
            EXPECT_FALSE(model->resumeQuestionOpen());
            EXPECT_EQ(model->errorText(), QString());
            // The target is compared, not the playing position, which moves on as soon as the
            // lesson runs: 15 for continuing, 0 for starting over.
            EXPECT_EQ(model->firstFrameWatch().resumeTarget(), c.outcome == Outcome::continued ? 15 : 0);
            EXPECT_FALSE(shown->property("pageClosed").toBool());
            break;
        case Outcome::closed:
            ASSERT_TRUE(test::waitUntil([&] { return shown->property("pageClosed").toBool(); }));
            EXPECT_TRUE(model->canPop());
            // Leaving from the question must leave no playback session held by the page.
            EXPECT_FALSE(model->sessions().sessionToken().has_value());
            break;
        }
        // The row's window goes before the next one is shown, so shown must not be used past here.
        // The short spin lets pending events run first.
        window.reset();
        test::spinFor(std::chrono::milliseconds{50});
    }
}
