#include "PlatformFixture.h"
#include "application/WindowActivation.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "routing/ExternalLocation.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace lms;

namespace {

class WindowActivationTest : public test::PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        signIn();
        onJson("GET /api/auth/me", Json{{"user", Json{{"id", 7}, {"role", "student"}}}});
        blockingWait(container->session().bootstrap());
        ASSERT_TRUE(container->session().state().signedIn());
        routerOwned = std::make_unique<AppRouter>(container->session(), QStringLiteral("/"));
        activationOwned = std::make_unique<WindowActivation>(window, *routerOwned);
    }
    void TearDown() override
    {
        activationOwned.reset();
        routerOwned.reset();
        PlatformFixture::TearDown();
    }

    QString link(const char *rest) const { return ExternalLocations::urlScheme() + QString::fromUtf8(rest); }

    QWindow window;
    std::unique_ptr<AppRouter> routerOwned;
    std::unique_ptr<WindowActivation> activationOwned;
    AppRouter &router() { return *routerOwned; }
    WindowActivation &activation() { return *activationOwned; }
};

} // namespace

TEST_F(WindowActivationTest, BringsAMinimisedWindowForwardOnTheLocation)
{
    window.showMinimized();
    activation().bringForward(QStringLiteral("/courses/12?lesson=3&t=95"));
    EXPECT_EQ(router().location(), QStringLiteral("/courses/12?lesson=3&t=95"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // Without a location only the window comes forward.
    window.showMinimized();
    activation().bringForward();
    EXPECT_EQ(router().location(), QStringLiteral("/courses/12?lesson=3&t=95"));
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
}

TEST_F(WindowActivationTest, ALaterStartsLinkOrLocationIsOpened)
{
    QSignalSpy notices(&router(), &AppRouter::noticeRequested);
    activation().bringForwardFor({QStringLiteral("Tarnik_LMS"), link("://courses/12?lesson=3&t=95")});
    EXPECT_EQ(router().pageKey(), QStringLiteral("course-12-lesson-3-t-95"));
    activation().bringForwardFor(
        {QStringLiteral("Tarnik_LMS"), QStringLiteral("--location"), QStringLiteral("/stats")});
    EXPECT_EQ(router().location(), QStringLiteral("/stats"));
    activation().bringForwardFor({QStringLiteral("Tarnik_LMS")});
    EXPECT_EQ(router().location(), QStringLiteral("/stats"));
    EXPECT_EQ(notices.count(), 0);

    // A link to no page of the program: the catalogue and one sentence.
    activation().bringForwardFor({QStringLiteral("Tarnik_LMS"), link("://courses/12/../../login")});
    EXPECT_EQ(router().location(), QStringLiteral("/catalog"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), ExternalLocations::refusedLinkMessage());
}
