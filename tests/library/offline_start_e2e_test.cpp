// Starting with the server out of reach: the last session stays signed in with its cached pages
// and a notice, and the server's next answer confirms it without a new sign-in.
#include "LibraryTestSupport.h"
#include "catalog/CatalogViewModel.h"
#include "library/MyCoursesViewModel.h"
#include "pinning/ApiPins.h"
#include "shell/StudentShellModel.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

class OfflineStartTest : public test::LibraryPagesTest {
protected:
    // A good run: signed in, my courses and the catalogue loaded once. Returns my course count.
    int goodRun()
    {
        signIn();
        auto mine = loaded(services->newMyCoursesViewModel(nullptr));
        // A cached list from an earlier run may come first; the server's follows.
        EXPECT_TRUE(test::waitUntil([&] { return !mine->refreshing(); }));
        EXPECT_FALSE(mine->fromCache());
        std::unique_ptr<CatalogViewModel> catalog(services->newCatalogViewModel(nullptr));
        EXPECT_TRUE(test::waitUntil([&] { return !catalog->loading(); }));
        return mine->courses()->rowCount();
    }

    void startAgain()
    {
        startNewRun();
        makeServices();
        blockingWait(container->session().bootstrap());
    }
};

} // namespace

TEST_F(OfflineStartTest, TheLastSessionOpensFromTheCacheUntilTheServerAnswers)
{
    const int owned = goodRun();
    ASSERT_GT(owned, 0);
    const UserAccount user = *container->session().state().user;

    server->stop();
    startAgain();
    const SessionState &state = container->session().state();
    ASSERT_TRUE(state.signedIn()) << "a network failure is not a sign-out";
    EXPECT_EQ(*state.user, user);
    ASSERT_TRUE(state.offline.has_value());
    EXPECT_FALSE(state.offline->isEmpty());
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));
    std::unique_ptr<StudentShellModel> shell(services->newShellModel(nullptr));
    EXPECT_EQ(shell->offlineNotice(), *state.offline);

    auto mine = loaded(services->newMyCoursesViewModel(nullptr));
    EXPECT_TRUE(mine->errorText().isEmpty()) << mine->errorText().toStdString();
    EXPECT_TRUE(mine->fromCache());
    EXPECT_EQ(mine->courses()->rowCount(), owned);
    std::unique_ptr<CatalogViewModel> catalog(services->newCatalogViewModel(nullptr));
    ASSERT_TRUE(test::waitUntil([&] { return !catalog->loading(); }));
    EXPECT_TRUE(catalog->errorText().isEmpty()) << catalog->errorText().toStdString();
    EXPECT_GT(catalog->courses()->rowCount(), 0);

    // The server is back: the retry confirms the session, and the cached list is fetched again.
    ASSERT_TRUE(server->restart()) << server->startError().toStdString();
    shell->retryConnection();
    ASSERT_TRUE(test::waitUntil([&] { return !state.offline.has_value(); }));
    EXPECT_TRUE(state.signedIn());
    EXPECT_TRUE(shell->offlineNotice().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !mine->fromCache() && !mine->refreshing(); }));
    EXPECT_EQ(mine->courses()->rowCount(), owned);

    // Any answer of the server confirms too: here the student's own refresh after a new offline start.
    mine.reset();
    catalog.reset();
    shell.reset();
    server->stop();
    startAgain();
    ASSERT_TRUE(container->session().state().offline.has_value());
    ASSERT_TRUE(server->restart()) << server->startError().toStdString();
    auto again = loaded(services->newMyCoursesViewModel(nullptr));
    again->reload();
    ASSERT_TRUE(test::waitUntil([&] { return !container->session().state().offline.has_value(); }));
}

TEST_F(OfflineStartTest, AnUntrustedCertificateSaysSoAndTheRetryConfirmsOnceTrusted)
{
    goodRun();
    const PinSet right = ApiPins::pinSet();
    ApiPins::setPinSet({right.host, {QByteArray(64, 'a')}});
    startAgain();
    const SessionState &state = container->session().state();
    ASSERT_TRUE(state.signedIn());
    EXPECT_EQ(state.offline.value_or(QString()), QStringLiteral("گواهی امنیتی سرور پذیرفته نشد."));

    ApiPins::setPinSet(right);
    blockingWait(container->session().confirmSession());
    EXPECT_FALSE(state.offline.has_value());
    EXPECT_TRUE(state.signedIn());
}

TEST_F(OfflineStartTest, WithoutASessionTheLoginPageStays)
{
    server->stop();
    startAgain();
    EXPECT_FALSE(container->session().state().signedIn());
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST_F(OfflineStartTest, SigningOutForgetsTheLastUser)
{
    goodRun();
    blockingWait(container->session().logout());
    EXPECT_FALSE(blockingWait(container->tokenStore().readLastUser()).has_value());
    server->stop();
    startAgain();
    EXPECT_FALSE(container->session().state().signedIn());
}
