// The player page's resume question in a real window, answered from the keyboard: the real QML
// page over the real embedded server, stream proxy and libmpv (decoding headless).
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "MpvEngine.h"
#include "SecurePlayerPageModel.h"
#include "application/AppServices.h"
#include "async/BlockingWait.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace lms;

namespace {

const char *const kWindow = R"(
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
    width: 1000
    height: 700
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

const QString kContinue = QStringLiteral("ادامه تماشا");
const QString kRestart = QStringLiteral("از ابتدا");

class ResumeQuestionWindowTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        services = std::make_unique<AppServices>(*container, *router);
        PlayerParts parts;
        parts.engine = [] {
            MpvEngineOptions options;
            options.videoOutput = QStringLiteral("null");
            options.audioOutput = QStringLiteral("null");
            return std::make_unique<MpvEngine>(options);
        };
        parts.proxy.ssl = clientOptions().ssl;
        services->setPlayerParts(parts);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(LMS_QML_DIR));
    }
    void TearDown() override
    {
        window.reset();
        coursePage.reset();
        engine.reset();
        services.reset();
        router.reset();
        ClientAgainstServer::TearDown();
    }

    // The player's inputs as the course page hands them over for a lesson watched to 0:15.
    std::optional<PlayerPageInputs> inputsForWatchedLesson()
    {
        coursePage = std::make_unique<QObject>();
        CourseDetailViewModel *course = services->newCourseDetailViewModel(coursePage.get(), 1, {}, {});
        if (!test::waitUntil([&] { return course->hasCourse(); })) {
            ADD_FAILURE() << "the course did not load";
            return std::nullopt;
        }
        std::optional<Lesson> lesson;
        for (const Lesson &candidate : course->course()->flatLessons()) {
            if (!lesson && candidate.isPlayable() && !candidate.isCompleted && candidate.durationSeconds >= 30) {
                lesson = candidate;
            }
        }
        if (!lesson) {
            ADD_FAILURE() << "the demo course has a lesson to resume";
            return std::nullopt;
        }
        const PlaybackSession earlier = blockingWait(container->repository().startPlayback(lesson->id));
        blockingWait(container->repository().heartbeat(earlier.sessionToken, 15, 8, true));
        blockingWait(container->repository().endPlayback(earlier.sessionToken));
        course->reload();
        if (!test::waitUntil([&] {
                const std::optional<Lesson> now
                    = course->course() ? course->course()->lessonById(lesson->id) : std::nullopt;
                return now && now->positionSeconds == 15;
            })) {
            ADD_FAILURE() << "the course page did not see the watched position";
            return std::nullopt;
        }
        QSignalSpy openPlayer(course, &CourseDetailViewModel::openPlayerRequested);
        course->openLesson(lesson->id);
        if (openPlayer.isEmpty()) {
            return std::nullopt;
        }
        return openPlayer.at(0).at(0).value<PlayerPageInputs>();
    }

    QQuickWindow *show(const PlayerPageInputs &inputs)
    {
        QQmlComponent component(engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("file:///resume-question-test/Window.qml")));
        QObject *made
            = component.createWithInitialProperties({{QStringLiteral("services"), QVariant::fromValue(services.get())},
                                                     {QStringLiteral("inputs"), QVariant::fromValue(inputs)}});
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow *>(made));
        return window.get();
    }

    [[nodiscard]] QString focusedText() const
    {
        QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
        return focused ? focused->property("text").toString() : QString();
    }

    std::unique_ptr<AppRouter> router;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> coursePage;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(ResumeQuestionWindowTest, TheQuestionIsAnsweredFromTheKeyboard)
{
    enum class Outcome { continued, startedOver, closed };
    struct Case {
        const char *name;
        QList<Qt::Key> keys;
        Outcome outcome;
    };
    const Case cases[] = {
        {"Return takes the focused default", {Qt::Key_Return}, Outcome::continued},
        {"Tab, then Enter on the other button", {Qt::Key_Tab, Qt::Key_Enter}, Outcome::startedOver},
        {"Escape closes the player", {Qt::Key_Escape}, Outcome::closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PlayerPageInputs> inputs = inputsForWatchedLesson();
        ASSERT_TRUE(inputs.has_value());
        QQuickWindow *shown = show(*inputs);
        ASSERT_NE(shown, nullptr);
        shown->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        auto *model = shown->findChild<SecurePlayerPageModel *>();
        ASSERT_NE(model, nullptr);

        // The question opens with its default button focused; Tab moves between the two.
        ASSERT_TRUE(test::waitUntil([&] { return model->resumeQuestionOpen() && focusedText() == kContinue; }, 60'000))
            << focusedText().toStdString();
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
            EXPECT_EQ(model->firstFrameWatch().resumeTarget(), c.outcome == Outcome::continued ? 15 : 0);
            EXPECT_FALSE(shown->property("pageClosed").toBool());
            break;
        case Outcome::closed:
            ASSERT_TRUE(test::waitUntil([&] { return shown->property("pageClosed").toBool(); }));
            EXPECT_TRUE(model->canPop());
            EXPECT_FALSE(model->sessions().sessionToken().has_value());
            break;
        }
        window.reset();
        test::spinFor(std::chrono::milliseconds{50});
    }
}
