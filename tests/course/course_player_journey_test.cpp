// A student's way from the catalogue to a playing lesson and back to the course page, against
// the real embedded server, through the view models the window makes and the real stream proxy
// and libmpv (decoding without a window).
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "EngineError.h"
#include "LocationLog.h"
#include "PlayerWindowTest.h"
#include "SecurePlayerPageModel.h"
#include "api/ApiException.h"
#include "application/AppServices.h"
#include "async/BlockingWait.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// Checks `done` again every quarter second while the event loop runs; false when it never held.
// For conditions that need a request to the server to be read.
bool pollUntil(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        bool ticked = false;
        QTimer::singleShot(250, [&ticked] { ticked = true; });
        test::waitUntil([&ticked] { return ticked; });
    }
    return true;
}

QVariantMap lessonRowOf(const CourseDetailViewModel &page, qint64 lessonId)
{
    for (const QVariant &fasl : page.fasls()) {
        for (const QVariant &row : fasl.toMap().value(QStringLiteral("lessons")).toList()) {
            if (row.toMap().value(QStringLiteral("id")).toLongLong() == lessonId) {
                return row.toMap();
            }
        }
    }
    return {};
}

class CoursePlayerJourneyTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        services = std::make_unique<AppServices>(*container, *router);
        services->setPlayerParts(test::headlessPlayerParts(clientOptions().ssl.value()));
    }
    void TearDown() override
    {
        playerPage.reset();
        coursePage.reset();
        catalogPage.reset();
        services.reset();
        router.reset();
        ClientAgainstServer::TearDown();
    }

    // The first card of the catalogue that the student owns, once the catalogue has loaded.
    static std::optional<qint64> firstOwnedCourse(CatalogViewModel &catalog)
    {
        if (!test::waitUntil([&] { return !catalog.loading(); }) || !catalog.errorText().isEmpty()) {
            return std::nullopt;
        }
        CatalogCourseModel *cards = catalog.courses();
        for (int row = 0; row < cards->rowCount(); ++row) {
            if (cards->data(cards->index(row), CatalogCourseModel::OwnedRole).toBool()) {
                return cards->data(cards->index(row), CatalogCourseModel::CourseIdRole).toLongLong();
            }
        }
        return std::nullopt;
    }

    Course serverCourse(qint64 id) { return blockingWait(container->repository().courseDetailCached(id)).item; }

    // The objects the QML pages would be; each view model lives and dies with its page.
    std::unique_ptr<QObject> catalogPage = std::make_unique<QObject>();
    std::unique_ptr<QObject> coursePage = std::make_unique<QObject>();
    std::unique_ptr<QObject> playerPage = std::make_unique<QObject>();
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<AppServices> services;
};

} // namespace

TEST_F(CoursePlayerJourneyTest, ALessonWatchedFromTheCataloguePlaysReportsItsProgressAndTheCoursePageShowsIt)
{
    // The catalogue lists the courses; the first one the student owns opens its page.
    CatalogViewModel *catalog = services->newCatalogViewModel(catalogPage.get());
    const std::optional<qint64> ownedId = firstOwnedCourse(*catalog);
    ASSERT_TRUE(catalog->errorText().isEmpty()) << catalog->errorText().toStdString();
    ASSERT_GT(catalog->courses()->rowCount(), 1);
    ASSERT_TRUE(ownedId);
    test::LocationLog navigate(*router);
    catalog->openCourse(*ownedId);
    ASSERT_EQ(navigate.count(), 1);
    ASSERT_EQ(router->page(), AppRouter::CourseDetailPage);
    ASSERT_EQ(router->courseId(), *ownedId);

    CourseDetailViewModel *course = services->newCourseDetailViewModel(coursePage.get(), router->courseId(),
                                                                       router->lessonParam(), router->startParam());
    ASSERT_TRUE(test::waitUntil([&] { return course->hasCourse() && course->paymentMethods().has_value(); }));
    ASSERT_TRUE(course->owned());
    // A playable lesson the student has not begun: whatever it shows afterwards came from now.
    std::optional<Lesson> lesson;
    for (const Lesson &candidate : course->course()->flatLessons()) {
        if (!lesson && candidate.isPlayable() && !candidate.isCompleted && candidate.positionSeconds == 0
            && candidate.durationSeconds >= 20) {
            lesson = candidate;
        }
    }
    ASSERT_TRUE(lesson) << "the demo course has an unwatched lesson";
    const QVariantMap before = lessonRowOf(*course, lesson->id);
    ASSERT_EQ(before.value(QStringLiteral("progressPercent")).toLongLong(), 0);
    ASSERT_FALSE(before.value(QStringLiteral("showsProgress")).toBool());

    // The outline's tap hands the player its inputs.
    QSignalSpy openPlayer(course, &CourseDetailViewModel::openPlayerRequested);
    course->openLesson(lesson->id);
    ASSERT_EQ(openPlayer.count(), 1);
    const auto inputs = openPlayer.at(0).at(0).value<PlayerPageInputs>();
    EXPECT_EQ(inputs.lesson.id, lesson->id);

    // The player page the window would push, made from those inputs.
    SecurePlayerPageModel *player = services->newSecurePlayerPageModel(playerPage.get(), inputs);
    ASSERT_NE(player, nullptr);
    QSignalSpy questions(player, &SecurePlayerPageModel::resumeQuestionRequested);
    QSignalSpy pops(player, &SecurePlayerPageModel::popRequested);
    player->start();
    ASSERT_TRUE(test::waitUntil([&] { return !player->loading(); }, 60'000));
    ASSERT_EQ(player->errorText(), QString());
    EXPECT_EQ(questions.count(), 0) << "a lesson never watched starts at once";
    EXPECT_EQ(player->activeLessonId(), lesson->id);
    ASSERT_TRUE(player->sessions().sessionToken().has_value());
    const QString token = *player->sessions().sessionToken();
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 1);

    // It really plays: the engine decodes the media through the proxy and the playhead moves on.
    PlaybackEngine &engine = player->engine();
    ASSERT_TRUE(test::waitUntil([&] { return engine.playing() && engine.duration() > 0ms; }, 60'000));
    const auto startedAt = engine.position();
    ASSERT_TRUE(test::waitUntil([&] { return engine.position() >= startedAt + 2s; }, 60'000))
        << engine.position().count();
    EXPECT_GT(engine.videoWidth(), 0);

    // The heartbeats carry the position to the server while the lesson plays.
    qint64 storedPosition = 0;
    ASSERT_TRUE(pollUntil(
        [&] {
            storedPosition = serverCourse(*ownedId).lessonById(lesson->id).value_or(Lesson{}).positionSeconds;
            return storedPosition > 0;
        },
        90'000))
        << "no progress reached the server";
    EXPECT_TRUE(engine.playing());

    // Leaving ends the session on the server before the page may go.
    player->leave();
    ASSERT_TRUE(test::waitUntil([&] { return pops.count() == 1; }, 30'000));
    EXPECT_TRUE(player->canPop());
    EXPECT_FALSE(player->sessions().sessionToken().has_value());
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
    try {
        blockingWait(container->repository().heartbeat(token, 0, 0, false));
        ADD_FAILURE() << "the session is still alive";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.status(), 410);
    }
    playerPage.reset();

    // The page is gone: the course page reloads, and the lesson's row shows what was watched.
    course->reload();
    ASSERT_TRUE(test::waitUntil(
        [&] { return lessonRowOf(*course, lesson->id).value(QStringLiteral("progressPercent")).toLongLong() > 0; },
        30'000));
    const QVariantMap after = lessonRowOf(*course, lesson->id);
    const std::optional<Lesson> reloaded = course->course()->lessonById(lesson->id);
    ASSERT_TRUE(reloaded);
    EXPECT_GE(reloaded->positionSeconds, storedPosition);
    EXPECT_EQ(after.value(QStringLiteral("mark")).toString(), QStringLiteral("resume"));
    EXPECT_TRUE(after.value(QStringLiteral("showsProgress")).toBool());
    EXPECT_NE(after.value(QStringLiteral("subtitle")).toString(), before.value(QStringLiteral("subtitle")).toString());
    EXPECT_TRUE(course->errorText().isEmpty());
}

// A computer whose video engine cannot be made (libmpv missing from the installation): the course
// page's tap gives no player model, so the page shows its one sentence, and nothing was opened on
// the server.
TEST_F(CoursePlayerJourneyTest, ALessonOpenedWithoutAVideoEngineGivesNoPlayerAndOpensNoSession)
{
    PlayerParts parts;
    parts.engine
        = []() -> std::unique_ptr<PlaybackEngine> { throw EngineError(QStringLiteral("libmpv could not be loaded")); };
    parts.proxy.ssl = clientOptions().ssl.value();
    services->setPlayerParts(parts);

    const std::optional<qint64> courseId = firstOwnedCourse(*services->newCatalogViewModel(catalogPage.get()));
    ASSERT_TRUE(courseId);
    CourseDetailViewModel *course = services->newCourseDetailViewModel(coursePage.get(), *courseId, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return course->hasCourse(); }));
    ASSERT_TRUE(course->owned());
    std::optional<Lesson> lesson;
    for (const Lesson &candidate : course->course()->flatLessons()) {
        if (!lesson && candidate.isPlayable()) {
            lesson = candidate;
        }
    }
    ASSERT_TRUE(lesson);
    QSignalSpy openPlayer(course, &CourseDetailViewModel::openPlayerRequested);
    course->openLesson(lesson->id);
    ASSERT_EQ(openPlayer.count(), 1);

    EXPECT_EQ(services->newSecurePlayerPageModel(playerPage.get(), openPlayer.at(0).at(0).value<PlayerPageInputs>()),
              nullptr);
    EXPECT_TRUE(playerPage->children().isEmpty());
    EXPECT_EQ(SessionActivity::activePlaybackCount(), 0);
}
