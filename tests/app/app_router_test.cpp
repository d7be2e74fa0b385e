#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "routing/AppRouter.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;

namespace {

class AppRouterTest : public test::PlatformFixture {
protected:
    const Json user = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}};
};

} // namespace

TEST_F(AppRouterTest, SessionChangesMoveBetweenLoginAndShell)
{
    AppRouter router(container->session(), QStringLiteral("/courses/12?lesson=345&t=90"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    EXPECT_EQ(router.page(), AppRouter::LoginPage);

    // The restore signs in: the router moves to the catalogue by itself, not to the first location asked for.
    signIn();
    onJson("GET /api/auth/me", Json{{"user", user}});
    QSignalSpy moves(&router, &AppRouter::locationChanged);
    blockingWait(container->session().bootstrap());
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
    EXPECT_EQ(moves.count(), 1);

    router.go(QStringLiteral("/courses/12?lesson=345&t=90"));
    EXPECT_EQ(router.page(), AppRouter::CourseDetailPage);
    EXPECT_EQ(router.pageKey(), QStringLiteral("course-12-lesson-345-t-90"));
    EXPECT_EQ(router.lessonId(), 345);

    // The idle lock keeps the student where he is.
    blockingWait(container->session().lockHotSession());
    EXPECT_EQ(router.page(), AppRouter::CourseDetailPage);

    router.go(QStringLiteral("/login"));
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));

    onJson("POST /api/auth/logout", Json::object());
    blockingWait(container->session().logout());
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}
