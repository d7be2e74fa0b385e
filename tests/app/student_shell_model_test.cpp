#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "session/SessionNotifier.h"
#include "shell/ShellState.h"
#include "shell/StudentShellModel.h"
#include "shell/UnreadTicketsPoller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace lms;
using namespace std::chrono_literals;

namespace {

class StudentShellModelTest : public test::PlatformFixture {
protected:
    void signInAs(const Json &account)
    {
        signIn();
        onJson("GET /api/auth/me", Json{{"user", account}});
        blockingWait(container->session().bootstrap());
    }

    std::unique_ptr<UnreadTicketsPoller> poller(std::chrono::milliseconds interval = 12s)
    {
        return std::make_unique<UnreadTicketsPoller>(
            [&repository = container->repository()] { return repository.studentUnreadTicketCount(); }, interval);
    }

    const Json user = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}, {"avatar_url", "https://x/a.png"}};
};

} // namespace

TEST_F(StudentShellModelTest, SearchTextAndFiltersFollowTheSelectionRules)
{
    signInAs(user);
    onJson("GET /api/tickets/unread-count", Json{{"count", 0}});
    AppRouter router(container->session(), QStringLiteral("/catalog"));
    ShellState state;
    auto unread = poller();
    StudentShellModel shell(router, container->session(), state, *unread);
    ASSERT_EQ(router.location(), QStringLiteral("/catalog"));
    EXPECT_EQ(shell.selectedIndex(), 0);
    EXPECT_EQ(shell.heading(), QStringLiteral("فهرست دوره‌ها"));
    EXPECT_TRUE(shell.searchEnabled());
    EXPECT_FALSE(shell.hasBack());
    EXPECT_EQ(shell.userName(), QStringLiteral("سارا"));
    EXPECT_EQ(shell.avatarUrl(), QStringLiteral("https://x/a.png"));

    // A search typed on the catalogue survives a direct switch to the library.
    shell.search(QStringLiteral("پایتون"));
    state.setCatalogFilter(CourseBrowseFilter::purchased);
    shell.select(1);
    EXPECT_EQ(router.location(), QStringLiteral("/library"));
    EXPECT_EQ(shell.searchText(), QStringLiteral("پایتون"));
    EXPECT_EQ(state.catalogFilter(), CourseBrowseFilter::purchased);

    // Elsewhere the field is empty and typing does nothing; coming back from there clears it.
    shell.select(8);
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    EXPECT_FALSE(shell.searchEnabled());
    EXPECT_EQ(shell.searchText(), QString());
    shell.search(QStringLiteral("x"));
    EXPECT_EQ(state.searchText(), QStringLiteral("پایتون"));
    shell.select(0);
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
    EXPECT_EQ(shell.searchText(), QString());
    EXPECT_EQ(state.catalogFilter(), CourseBrowseFilter::all);

    // Choosing the catalogue on the catalogue still resets its filter.
    state.setCatalogFilter(CourseBrowseFilter::completed);
    shell.select(0);
    EXPECT_EQ(state.catalogFilter(), CourseBrowseFilter::all);

    shell.search(QStringLiteral("a"));
    shell.clearSearch();
    EXPECT_EQ(state.searchText(), QString());

    shell.select(42);
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));
}

TEST_F(StudentShellModelTest, CourseAndTicketPagesHaveHeadingAndBack)
{
    signInAs(Json{{"id", 7}, {"role", "student"}});
    onJson("GET /api/tickets/unread-count", Json{{"count", 0}});
    AppRouter router(container->session(), QStringLiteral("/courses/12?lesson=3"));
    ShellState state;
    auto unread = poller();
    StudentShellModel shell(router, container->session(), state, *unread);
    EXPECT_EQ(shell.userName(), QStringLiteral("Tarnik LMS"));

    ASSERT_EQ(router.page(), AppRouter::CourseDetailPage);
    EXPECT_EQ(shell.selectedIndex(), 0);
    EXPECT_EQ(shell.heading(), QStringLiteral("جزئیات دوره"));
    QSignalSpy headings(&shell, &StudentShellModel::headingChanged);
    state.setCourseCrumbTitle(QStringLiteral("  طراحی وب  "));
    EXPECT_EQ(headings.count(), 1);
    EXPECT_EQ(shell.heading(), QStringLiteral("طراحی وب"));
    state.setCourseCrumbTitle(QStringLiteral("   "));
    EXPECT_EQ(shell.heading(), QStringLiteral("جزئیات دوره"));
    EXPECT_TRUE(shell.hasBack());
    EXPECT_FALSE(shell.searchEnabled());
    shell.goBack();
    EXPECT_EQ(router.location(), QStringLiteral("/catalog"));

    for (const char *ticket : {"/support/new", "/support/41"}) {
        router.go(QLatin1String(ticket));
        EXPECT_EQ(shell.selectedIndex(), 6) << ticket;
        EXPECT_EQ(shell.heading(), QStringLiteral("پشتیبانی")) << ticket;
        ASSERT_TRUE(shell.hasBack()) << ticket;
        shell.goBack();
        EXPECT_EQ(router.location(), QStringLiteral("/support")) << ticket;
        EXPECT_FALSE(shell.hasBack());
    }

    shell.openProfile();
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
}

TEST_F(StudentShellModelTest, UnreadDotFollowsThePolledCount)
{
    signInAs(user);
    AppRouter router(container->session(), QStringLiteral("/catalog"));
    ShellState state;
    auto unread = poller(60ms);
    onJson("GET /api/tickets/unread-count", Json{{"count", 2}});
    {
        StudentShellModel shell(router, container->session(), state, *unread);
        EXPECT_FALSE(shell.hasUnread()) << "no dot before the first answer";
        QSignalSpy changes(&shell, &StudentShellModel::unreadChanged);
        ASSERT_TRUE(changes.wait(5000));
        EXPECT_TRUE(shell.hasUnread());
        EXPECT_TRUE(shell.destinations().at(6).toMap().value(QStringLiteral("showsDot")).toBool());
        EXPECT_FALSE(shell.destinations().at(0).toMap().value(QStringLiteral("showsDot")).toBool());

        // A failing fetch counts as none, and polling goes on.
        onJson("GET /api/tickets/unread-count", Json{{"message", "x"}}, 500);
        ASSERT_TRUE(changes.wait(5000));
        EXPECT_FALSE(shell.hasUnread());
        onJson("GET /api/tickets/unread-count", Json{{"count", 1}});
        ASSERT_TRUE(changes.wait(5000));
        EXPECT_TRUE(shell.hasUnread());
        EXPECT_TRUE(unread->polling());
    }
    // Nothing watches any more: the loop stops.
    EXPECT_FALSE(unread->polling());
    // A fetch already on its way when the loop stopped may still arrive; none starts after it.
    QTest::qWait(200);
    const auto fetched = sent("GET /api/tickets/unread-count").size();
    QTest::qWait(300);
    EXPECT_EQ(sent("GET /api/tickets/unread-count").size(), fetched);
}

TEST_F(StudentShellModelTest, InvalidateFetchesAtOnceWhileWatched)
{
    signInAs(user);
    onJson("GET /api/tickets/unread-count", Json{{"count", 0}});
    auto unread = poller(1h);
    unread->invalidate();
    QTest::qWait(100);
    EXPECT_TRUE(sent("GET /api/tickets/unread-count").isEmpty()) << "nothing watches yet";

    unread->watch();
    for (int i = 0; i < 100 && sent("GET /api/tickets/unread-count").isEmpty(); ++i) {
        QTest::qWait(50);
    }
    ASSERT_EQ(sent("GET /api/tickets/unread-count").size(), 1);
    onJson("GET /api/tickets/unread-count", Json{{"count", 5}});
    QSignalSpy changes(unread.get(), &UnreadTicketsPoller::countChanged);
    unread->invalidate();
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(unread->count(), 5);
    unread->unwatch();
}
