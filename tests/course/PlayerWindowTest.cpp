/*
 * Runs the player page in a window with an engine that needs no screen or sound card. The inputs
 * are not made up by the test: inputsFromCoursePage loads a course through its view model, opens a
 * lesson there and catches the request the course page sends, and showPlayer passes that to the
 * player. The headless parts have to be set on the services before a player is shown.
 */
#include "PlayerWindowTest.h"

#include "CourseTestSupport.h"
#include "MpvEngine.h"
#include "SecurePlayerPageModel.h"
#include "course/CourseDetailViewModel.h"

#include <QSignalSpy>

namespace lms::test {

namespace {

// The page's closing is recorded in `pageClosed` on the root, where a test can read it as a
// property of the window. Both helper objects are made from the same inputs.
const char *const kPlayerWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Player

ApplicationWindow {
    id: window
    required property AppServices services
    required property playerPageInputs inputs
    property bool pageClosed: false
    visible: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    SecurePlayerPage {
        id: player
        anchors.fill: parent
        model: window.services.newSecurePlayerPageModel(player, window.inputs)
        marks: window.services.newForensicMarks(player, window.inputs)
        closedAction: function() { window.pageClosed = true }
    }
}
)";

} // namespace

PlayerParts headlessPlayerParts(const QSslConfiguration &ssl)
{
    PlayerParts parts;
    // A factory rather than an engine: an engine is made when the function is called, and the
    // caller owns it.
    parts.engine = [] {
        MpvEngineOptions options;
        options.videoOutput = QStringLiteral("null");
        options.audioOutput = QStringLiteral("null");
        return std::make_unique<MpvEngine>(options);
    };
    parts.proxy.ssl = ssl;
    return parts;
}

void PlayerWindowTest::SetUp()
{
    PageWindowTest::SetUp();
    // The services exist once the base has run. `value()` throws if the client options carry no
    // TLS settings, so a missing CA shows here and not as a failed stream.
    services->setPlayerParts(headlessPlayerParts(clientOptions().ssl.value()));
}

void PlayerWindowTest::TearDown()
{
    // Both hold view models made by the services, so they go before the base takes the services
    // down.
    window.reset();
    coursePage.reset();
    PageWindowTest::TearDown();
}

bool PlayerWindowTest::longPlayableLesson(const Lesson &lesson)
{
    // The limit is inclusive: 30 seconds pass, 29 do not.
    return lesson.isPlayable() && !lesson.isCompleted && lesson.durationSeconds >= 30;
}

std::optional<PlayerPageInputs>
PlayerWindowTest::inputsFromCoursePage(const std::function<bool(const Lesson &)> &fits,
                                       const std::function<void(const Lesson &)> &before,
                                       const std::function<bool(const Lesson &)> &seen)
{
    // A bare object stands in for the page as the view model's parent. Replacing it on the next
    // call deletes the earlier view model.
    coursePage = std::make_unique<QObject>();
    CourseDetailViewModel *course = services->newCourseDetailViewModel(coursePage.get(), 1, {}, {});
    if (!waitUntil([&] { return course->hasCourse(); })) {
        ADD_FAILURE() << "the course did not load";
        return std::nullopt;
    }
    std::optional<Lesson> lesson;
    for (const Lesson &candidate : course->course()->flatLessons()) {
        if (!lesson && fits(candidate)) {
            lesson = candidate;
        }
    }
    if (!lesson) {
        ADD_FAILURE() << "the demo course has no such lesson";
        return std::nullopt;
    }
    if (before) {
        before(*lesson);
        course->reload();
        // Without `seen`, a record with the lesson's id is enough, even the one loaded before the
        // reload; a caller whose `before` changes the lesson passes `seen` to tell the two apart.
        const bool shown = waitUntil([&] {
            const std::optional<Lesson> now
                = course->course() ? course->course()->lessonById(lesson->id) : std::nullopt;
            return now && (!seen || seen(*now));
        });
        if (!shown) {
            ADD_FAILURE() << "the course page did not show the prepared lesson";
            return std::nullopt;
        }
    }
    // Connected before the lesson is opened, so a request sent during the call itself is counted
    // too.
    QSignalSpy openPlayer(course, &CourseDetailViewModel::openPlayerRequested);
    course->openLesson(lesson->id);
    if (!waitUntil([&] { return !openPlayer.isEmpty(); }, 10'000)) {
        ADD_FAILURE() << "the course page did not open the player";
        return std::nullopt;
    }
    // The first index picks the emission, the second its argument.
    return openPlayer.at(0).at(0).value<PlayerPageInputs>();
}

QQuickWindow *PlayerWindowTest::showPlayer(const PlayerPageInputs &inputs, int width, int height)
{
    QQuickWindow *shown
        = showQml(kPlayerWindow, {{QStringLiteral("inputs"), QVariant::fromValue(inputs)}}, width, height);
    if (shown != nullptr) {
        // An item gets the active focus, and so the keys, while its window is the active one.
        shown->requestActivate();
    }
    return shown;
}

SecurePlayerPageModel *PlayerWindowTest::player()
{
    return window ? pageModel<SecurePlayerPageModel>() : nullptr;
}

QString PlayerWindowTest::focusedText() const
{
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    return focused ? focused->property("text").toString() : QString();
}

} // namespace lms::test
