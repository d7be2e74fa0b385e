/*
 * Checks which location an AppRouter shows while the session behind it is restored, signed in by
 * code, locked and signed out. The tests script server replies with onJson, run session calls to
 * their end with blockingWait, and then read the router. The router takes the session at
 * construction and follows its changes, so it is built before bootstrap() where the move out of
 * the login page is under test. signIn() gives bootstrap() something to restore; without it the
 * restore ends signed out.
 */
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;

namespace {

class AppRouterTest : public test::PlatformFixture {
protected:
    // The declaration order matters: signedIn copies user, and members are initialized in the
    // order they are declared. user alone answers /api/auth/me, while signedIn is the full reply
    // to a code check.
    const Json user = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}};
    const Json signedIn = Json{{"token", "t"}, {"refresh_token", "r"}, {"gate_secret", "g"}, {"user", user}};
};

} // namespace

TEST_F(AppRouterTest, SessionChangesMoveBetweenLoginAndShell)
{
    // Nobody is signed in yet, so the router shows the login page and only remembers /catalog.
    AppRouter router(container->session(), QStringLiteral("/catalog"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    EXPECT_EQ(router.page(), AppRouter::LoginPage);

    // The restore signs in: the router moves to the catalogue by itself.
    signIn();
    onJson("GET /api/auth/me", Json{{"user", user}});
    // The spy starts after the router's construction, so it counts just the moves the restore
    // causes. One move means no other page shows between login and catalogue.
    QSignalSpy moves(&router, &AppRouter::locationChanged);
    blockingWait(container->session().bootstrap());
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
    EXPECT_EQ(moves.count(), 1);

    // Both query values end up in the page key, so the same course at another lesson or time gives
    // another key: 12, 345 and 90 make course-12-lesson-345-t-90.
    router.go(QStringLiteral("/courses/12?lesson=345&t=90"));
    EXPECT_EQ(router.page(), AppRouter::CourseDetailPage);
    EXPECT_EQ(router.pageKey(), QStringLiteral("course-12-lesson-345-t-90"));
    EXPECT_EQ(router.lessonId(), 345);

    // The idle lock keeps the student where he is.
    blockingWait(container->session().lockHotSession());
    EXPECT_EQ(router.page(), AppRouter::CourseDetailPage);

    // The login page can't be reached while signed in; asking for it leads to the catalogue.
    router.go(QStringLiteral("/login"));
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));

    // Signing out moves the router by itself, and after that go() to an inner page ends on the
    // login page.
    onJson("POST /api/auth/logout", Json::object());
    blockingWait(container->session().logout());
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}

TEST_F(AppRouterTest, StartLocationOpensWhenTheRestoreSignsIn)
{
    struct Case {
        const char *start, *location;
        AppRouter::Page page;
    };
    // A start location is kept whole, query included. "/" and "/login" name no page for a
    // signed-in student, so both become /catalog.
    const Case cases[] = {
        {"/courses/12?lesson=345&t=90", "/courses/12?lesson=345&t=90", AppRouter::CourseDetailPage},
        {"/support/new", "/support/new", AppRouter::NewTicketPage},
        {"/settings", "/settings", AppRouter::SettingsPage},
        {"/", "/catalog", AppRouter::CatalogPage},
        {"/login", "/catalog", AppRouter::CatalogPage},
    };
    signIn();
    onJson("GET /api/auth/me", Json{{"user", user}});
    for (const Case &c : cases) {
        // The cases share one session, so each pass signs out what the pass before restored and
        // then puts back a sign-in for bootstrap(). The router must be built between the two,
        // while the state is still signed out, or the first check for /login would fail.
        onJson("POST /api/auth/logout", Json::object());
        blockingWait(container->session().logout());
        signIn();
        AppRouter router(container->session(), QString::fromUtf8(c.start));
        EXPECT_EQ(router.location(), QStringLiteral("/login")) << c.start;
        blockingWait(container->session().bootstrap());
        EXPECT_EQ(router.location(), QString::fromUtf8(c.location)) << c.start;
        EXPECT_EQ(router.page(), c.page) << c.start;
    }
}

TEST_F(AppRouterTest, WithoutASavedSessionTheLoginLeadsToTheCatalogue)
{
    // The start location is good only for the restore. Once bootstrap() ends with nobody signed in
    // it is dropped, so the later sign-in by code opens the catalogue and not the course.
    AppRouter router(container->session(), QStringLiteral("/courses/12?lesson=345&t=90"));
    blockingWait(container->session().bootstrap());
    EXPECT_FALSE(container->session().state().signedIn());
    EXPECT_EQ(router.location(), QStringLiteral("/login"));

    onJson("POST /api/auth/otp/verify", signedIn);
    blockingWait(container->session().verifyOtp(QStringLiteral("111"), {}, {}, QStringLiteral("09120000000")));
    ASSERT_TRUE(container->session().state().signedIn());
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
}

TEST_F(AppRouterTest, ARestoreThatFailsForgetsTheStartLocation)
{
    // The account request fails on the network: the tokens stay, but this start is signed out.
    signIn();
    onJson("GET /api/auth/me", Json{{"message", "خطا"}}, 500);
    AppRouter router(container->session(), QStringLiteral("/stats"));
    blockingWait(container->session().bootstrap());
    EXPECT_EQ(router.location(), QStringLiteral("/login"));

    // The failed restore has used up the start location, so signing in by hand afterwards opens
    // /catalog and not /stats.
    onJson("POST /api/auth/otp/verify", signedIn);
    blockingWait(container->session().verifyOtp(QStringLiteral("111"), {}, {}, QStringLiteral("09120000000")));
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
}

// A link or a later start while nobody is signed in: the login page stays, and the location
// opens once the student signs in there, not the catalogue.
TEST_F(AppRouterTest, ALocationAskedFromOutsideWaitsForTheSignIn)
{
    AppRouter router(container->session(), QStringLiteral("/"));
    blockingWait(container->session().bootstrap());
    // Only one location waits at a time and the later request replaces the earlier one: after the
    // sign-in the course opens, not /support/new.
    router.open(QStringLiteral("/support/new"));
    router.open(QStringLiteral("/courses/12?lesson=3&t=95"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));

    onJson("POST /api/auth/otp/verify", signedIn);
    blockingWait(container->session().verifyOtp(QStringLiteral("111"), {}, {}, QStringLiteral("09120000000")));
    EXPECT_EQ(router.location(), QStringLiteral("/courses/12?lesson=3&t=95"));
    EXPECT_EQ(router.pageKey(), QStringLiteral("course-12-lesson-3-t-95"));

    // Signed in, it opens at once; the one asked before is not opened again.
    router.open(QStringLiteral("/stats"));
    EXPECT_EQ(router.location(), QStringLiteral("/stats"));
    // Locking changes the session state once more while the student is on another page. If the
    // router still kept the course it was asked for earlier, this change could bring it back.
    router.go(QStringLiteral("/catalog"));
    blockingWait(container->session().lockHotSession());
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
}

TEST_F(AppRouterTest, ALocationAskedDuringTheRestoreOpensAfterIt)
{
    signIn();
    onJson("GET /api/auth/me", Json{{"user", user}});
    // /settings waits for the restore as the start location, and open() before bootstrap() takes
    // its place. The router stays on /login until the restore has finished, whichever location is
    // waiting.
    AppRouter router(container->session(), QStringLiteral("/settings"));
    router.open(QStringLiteral("/payments"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    blockingWait(container->session().bootstrap());
    EXPECT_EQ(router.location(), QStringLiteral("/payments")) << "the later request wins over the start location";
}
