// The run-long meetings and purchases the reminders read cost no requests of their own while the
// pages fetch them, and at most one of each per interval otherwise.
#include "PlatformFixture.h"
#include "SpinWait.h"
#include "repository/LmsRepository.h"
#include "resources/StudentAgenda.h"

#include <QSignalSpy>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// Serves one meeting and an empty list of purchases, and counts requests by what the platform
// recorded as sent, so a test can tell a fetch from a list that was offered.
class StudentAgendaTest : public test::PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        signIn();
        onJson("GET /api/meetings",
               Json{{"data", Json::array({Json{{"title", "رفع اشکال"}, {"starts_at", "2026-03-10T09:00:00+03:30"}}})}});
        onJson("GET /api/payments", Json{{"data", Json::array()}});
    }
    qsizetype meetingsRequests() const { return sent("GET /api/meetings").size(); }
    qsizetype purchasesRequests() const { return sent("GET /api/payments").size(); }
};

TEST_F(StudentAgendaTest, OneFetchOfEachListPerIntervalAndNoneForAListAPageJustFetched)
{
    StudentAgenda agenda(container->repository(), 1500ms);
    // An empty list still counts as fetched. start() therefore asks only for the meetings: one
    // request against none, still so after 1000 ms, and two against one once the 1500 ms interval
    // has passed.
    agenda.offerPurchases({});
    agenda.start();
    ASSERT_TRUE(test::spinUntil([&] { return agenda.meetings().has_value(); }));
    EXPECT_EQ(agenda.meetings()->size(), 1);
    EXPECT_EQ(purchasesRequests(), 0) << "the payments page just fetched them";

    test::spinFor(1000ms);
    EXPECT_EQ(meetingsRequests(), 1);
    EXPECT_EQ(purchasesRequests(), 0);
    // Past the interval each list is fetched once more.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == 2 && purchasesRequests() == 1; }, 3s));
    EXPECT_EQ(meetingsRequests(), 2);
}

TEST_F(StudentAgendaTest, SignedOutTheListsAreDroppedAndLateAnswersIgnored)
{
    StudentAgenda agenda(container->repository(), 5min);
    QSignalSpy meetings(&agenda, &StudentAgenda::meetingsChanged);
    agenda.start();
    // Stopping at once leaves the request already sent without a taker: its answer must neither
    // fill the list nor emit the signal.
    agenda.stop();
    test::spinFor(500ms);
    EXPECT_EQ(meetings.count(), 0) << "the answer came after the sign-out";
    EXPECT_FALSE(agenda.meetings().has_value());
    EXPECT_FALSE(agenda.running());
    // Asking for a refresh while stopped must send nothing, so the single request counted below is
    // the one from start().
    agenda.refreshStale();
    test::spinFor(300ms);
    EXPECT_EQ(meetingsRequests(), 1) << "nothing is fetched while signed out";
}

} // namespace
