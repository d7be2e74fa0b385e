/*
 * Drives the checkout of a course page against the embedded server and checks what the student
 * sees together with what the server stored. Tests open a course with openCourse, act on the
 * page's CheckoutModel, let blockingWait or waitUntil run the work to an end, and then read the
 * page's state, the addresses GatewayBrowser received and the purchases fetched through the
 * repository. The browser's choice has to be set before a payment starts, because it decides how
 * the gateway page gets answered. The fixture owns the resources and the router that each page
 * refers to, so a page must not outlive the test body.
 */
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "GatewayBrowser.h"
#include "async/BlockingWait.h"
#include "checkout/CheckoutModel.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// Course 4 of the embedded server: not owned by the demo student, 3,500,000 toman, four
// instalments allowed. Course 3: 900,000 toman, at most three.
constexpr qint64 fourInstalmentCourse = 4;
constexpr qint64 threeInstalmentCourse = 3;

// Several tests buy course 3 while others count its purchases or expect it not to be owned, so
// they hold only if no purchase survives from one test to the next.
class CheckoutTest : public test::ClientAgainstServer {
protected:
    // The bank transfer test polls a limited number of times for the approval, so this delay has
    // to stay well below that limit.
    QStringList serverArguments() const override { return {QStringLiteral("--review-delay"), QStringLiteral("1")}; }

    void SetUp() override
    {
        // The base class goes first: signing in and everything built below use its container and
        // server.
        ClientAgainstServer::SetUp();
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        // The raw pointer is taken before the move, because owned gives the object up to the
        // resources.
        auto owned = std::make_unique<test::GatewayBrowser>(server->caFile());
        browser = owned.get();
        resources->setWebOpener(std::move(owned));
    }
    void TearDown() override
    {
        // Released in reverse order of creation and before the base class, since both were built
        // on parts of its container. Resetting the resources also ends the life of what browser
        // points to.
        router.reset();
        resources.reset();
        ClientAgainstServer::TearDown();
    }

    // The returned page keeps using the container, the resources and the router. A failed wait is
    // only an EXPECT, so the caller gets the page even when its data never arrived.
    std::unique_ptr<CourseDetailViewModel> openCourse(qint64 id)
    {
        auto page = std::make_unique<CourseDetailViewModel>(*container, *resources, *router, id);
        page->checkout()->setPollStep(100ms);
        // The course alone is not enough: the transfer test asserts transferEnabled() right after
        // this returns, which needs the payment methods.
        EXPECT_TRUE(test::waitUntil([&] { return page->hasCourse() && page->paymentMethods().has_value(); }));
        return page;
    }

    // Purchases are matched by course title, not by id, so two courses with the same title would
    // be counted together.
    QList<PurchaseRecord> purchasesOf(qint64 courseId)
    {
        const QString title = blockingWait(container->repository().courseDetailCached(courseId)).item.title;
        QList<PurchaseRecord> out;
        for (const PurchaseRecord &purchase : blockingWait(container->repository().myPurchases())) {
            if (purchase.courseTitle == title) {
                out.append(purchase);
            }
        }
        return out;
    }

    std::unique_ptr<PageResources> resources;
    std::unique_ptr<AppRouter> router;
    // Not owned; valid from SetUp until the resources are reset.
    test::GatewayBrowser *browser = nullptr;
};

} // namespace

TEST_F(CheckoutTest, ACouponAndThreeInstalmentsPaidAtTheGatewayMakeTheCourseOwned)
{
    auto page = openCourse(fourInstalmentCourse);
    CheckoutModel &checkout = *page->checkout();
    ASSERT_FALSE(page->owned());
    // Paying at once counts as a plan too: 1, 2, 3 and 4 payments make four options.
    EXPECT_EQ(checkout.planOptions().size(), 4);

    checkout.setCouponText(QStringLiteral("TARNIK20"));
    blockingWait(checkout.applyCouponTask());
    ASSERT_TRUE(page->couponQuote().has_value());
    EXPECT_TRUE(page->couponQuote()->valid);
    // 3,500,000 less a fifth (700,000) is 2,800,000.
    EXPECT_EQ(checkout.payableAmount(), 2'800'000);
    EXPECT_FALSE(checkout.quoteMessage().isEmpty());

    checkout.choosePlan(3);
    // The button names what is due now, not the total: 2,800,000 / 3 rounded down is 933,333. Two
    // such parts leave 933,334 for the last row of the schedule.
    EXPECT_EQ(checkout.gatewayLabel(), QStringLiteral("پرداخت قسط اول · 933,333 تومان"));
    const QList<ScheduleRow> schedule = checkout.schedule();
    ASSERT_EQ(schedule.size(), 3);
    EXPECT_EQ(schedule[0].due, QStringLiteral("الان"));
    EXPECT_EQ(schedule[2].amount, QStringLiteral("933,334"));

    // A QSignalSpy counts only what is emitted after its construction, so both are in place before
    // the payment starts.
    QSignalSpy prompt(page.get(), &CourseDetailViewModel::callBookingPromptRequested);
    QSignalSpy purchasesInvalidated(resources.get(), &PageResources::myPurchasesInvalidated);
    browser->setChoice(test::GatewayBrowser::Choice::Pay);
    blockingWait(checkout.startGatewayPaymentTask());

    // An ASSERT, because first() below needs a non-empty list.
    ASSERT_EQ(browser->opened().size(), 1);
    EXPECT_EQ(browser->opened().first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(browser->error().isEmpty()) << browser->error().toStdString();
    EXPECT_TRUE(page->owned());
    EXPECT_EQ(page->statusMessage(), QStringLiteral("پرداخت‌شده"));
    EXPECT_EQ(page->statusTone(), QStringLiteral("paid"));
    EXPECT_FALSE(page->pendingPurchaseId().has_value());
    EXPECT_FALSE(page->busy());
    // Refreshing the purchase list more than once does no harm, whereas the booking prompt must
    // appear exactly once.
    EXPECT_GE(purchasesInvalidated.count(), 1);
    EXPECT_EQ(prompt.count(), 1);

    // The server recorded what the student chose: the coupon, three months, one paid.
    const QList<PurchaseRecord> purchases = purchasesOf(fourInstalmentCourse);
    ASSERT_EQ(purchases.size(), 1);
    EXPECT_EQ(purchases[0].planMonths, 3);
    EXPECT_EQ(purchases[0].couponCode.value_or(QString()), QStringLiteral("TARNIK20"));
    EXPECT_EQ(purchases[0].paidInstallments, 1);
    // The record holds the whole discounted price, not the instalment just paid.
    EXPECT_EQ(purchases[0].amountToman, 2'800'000);
    // Lessons open by what the server says of each; the paid ones now play.
    bool anyPaidLessonOpen = false;
    for (const Lesson &lesson : page->course()->flatLessons()) {
        // Free lessons are left out because they may play without a purchase and would prove
        // nothing.
        anyPaidLessonOpen = anyPaidLessonOpen || (!lesson.isFree && lesson.isPlayable());
    }
    EXPECT_TRUE(anyPaidLessonOpen);
}

TEST_F(CheckoutTest, AFailedGatewayPageShowsTheFailureAndGivesTheButtonsBack)
{
    auto page = openCourse(threeInstalmentCourse);
    browser->setChoice(test::GatewayBrowser::Choice::Fail);
    blockingWait(page->checkout()->startGatewayPaymentTask());
    // One settled press shows that the gateway accepted the "fail" answer, so the failure below is
    // its verdict and not a page that could not be loaded.
    EXPECT_EQ(browser->settled(), 1);
    EXPECT_EQ(page->statusMessage(), QStringLiteral("پرداخت ناموفق"));
    EXPECT_EQ(page->statusTone(), QStringLiteral("failed"));
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(page->owned());
}

// applyCouponTask is never called, so starting the payment has to send the typed code itself,
// without the spaces around it. With nothing left to pay, the course becomes owned and no address
// is opened.
TEST_F(CheckoutTest, AFullDiscountCompletesWithoutABrowser)
{
    auto page = openCourse(threeInstalmentCourse);
    // Sent as typed, without pressing "apply" first.
    page->checkout()->setCouponText(QStringLiteral("  FREE100 "));
    blockingWait(page->checkout()->startGatewayPaymentTask());
    EXPECT_TRUE(browser->opened().isEmpty());
    EXPECT_TRUE(page->owned());
    EXPECT_EQ(page->statusMessage(), QStringLiteral("پرداخت‌شده"));
}

TEST_F(CheckoutTest, AnInvalidCouponShowsTheServersSentenceAndKeepsThePrice)
{
    auto page = openCourse(threeInstalmentCourse);
    CheckoutModel &checkout = *page->checkout();
    checkout.setCouponText(QStringLiteral("TARNIK20"));
    blockingWait(checkout.applyCouponTask());
    // A valid code comes first on purpose: 900,000 less a fifth is 720,000, and a stale quote
    // would still show that figure after the second code.
    EXPECT_EQ(checkout.payableAmount(), 720'000);
    checkout.setCouponText(QStringLiteral("NOSUCHCODE"));
    blockingWait(checkout.applyCouponTask());
    EXPECT_FALSE(page->actionError().isEmpty());
    // The refusal also arrives as a quote, which is how it displaces the earlier one and carries
    // the server's sentence.
    EXPECT_EQ(page->actionError(), page->couponQuote()->message);
    EXPECT_EQ(checkout.payableAmount(), 900'000) << "an invalid answer replaces the previous quote";
    EXPECT_TRUE(checkout.quoteMessage().isEmpty());
}

// Leave keeps the first payment undecided, so the page is still busy when the checks run. The
// three calls return without waiting, and the last one tries the other way of paying, which must
// be ignored just like the repeated press.
TEST_F(CheckoutTest, PressingPayTwiceStartsOnePurchase)
{
    auto page = openCourse(threeInstalmentCourse);
    browser->setChoice(test::GatewayBrowser::Choice::Leave);
    // A double click or a repeating key: the second press lands while the first one runs.
    page->checkout()->startGatewayPayment();
    page->checkout()->startGatewayPayment();
    page->checkout()->reserveTransfer();
    ASSERT_TRUE(test::waitUntil([&] { return browser->opened().size() == 1; }));
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(purchasesOf(threeInstalmentCourse).size(), 1);
    // No purchase id here means that the reservation pressed during the payment did not go
    // through.
    EXPECT_FALSE(page->checkout()->transferPurchaseId().has_value());
    EXPECT_EQ(page->statusMessage(), QStringLiteral("در انتظار تأیید پرداخت…"));
}

TEST_F(CheckoutTest, ABankTransferIsReservedReportedAndApprovedAfterReview)
{
    auto page = openCourse(threeInstalmentCourse);
    CheckoutModel &checkout = *page->checkout();
    ASSERT_TRUE(checkout.transferEnabled());
    checkout.choosePlan(2);
    // Details are filled in first, so the refusal below can only come from the missing
    // reservation.
    checkout.setTransferDetails(QStringLiteral("پیش از رزرو"));

    // Submitting before a reservation is refused with its sentence.
    blockingWait(checkout.submitTransferDetailsTask());
    EXPECT_EQ(checkout.transferMessage(), QStringLiteral("ابتدا رزرو شبا را انجام دهید."));
    // Details typed before reserving would go with the reservation; this student reports later.
    checkout.setTransferDetails(QString());

    checkout.pressTransferButton();
    EXPECT_TRUE(checkout.transferPanelOpen());
    // The press returns while the reservation is still running. Waiting for the page to be idle as
    // well matters, since the next press and the busy() check after it assume no work is under
    // way.
    ASSERT_TRUE(test::waitUntil([&] { return !checkout.transferStatus().isEmpty() && !page->busy(); }));
    EXPECT_EQ(checkout.transferStatus(), QStringLiteral("awaiting_transfer"));
    EXPECT_FALSE(checkout.transferAccountNumber().isEmpty());
    EXPECT_FALSE(checkout.transferAccountHolder().isEmpty());
    // Half of 900,000, as the plan chosen above has two instalments.
    EXPECT_EQ(checkout.transferAmountLine(), QStringLiteral("مبلغ قابل واریز الان (قسط 1 از 2): 450,000 تومان"));
    // Kept to show that the second press neither replaces the reservation nor adds one.
    const std::optional<qint64> reserved = checkout.transferPurchaseId();
    ASSERT_TRUE(reserved.has_value());

    // Once reserved, the pay button only opens the panel again.
    checkout.pressTransferButton();
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(checkout.transferPurchaseId(), reserved);
    EXPECT_EQ(purchasesOf(threeInstalmentCourse).size(), 1);

    // Only two characters remain once the surrounding whitespace is dropped, which is below the
    // minimum length.
    checkout.setTransferDetails(QStringLiteral("  ab \n"));
    blockingWait(checkout.submitTransferDetailsTask());
    EXPECT_TRUE(checkout.transferMessage().startsWith(QStringLiteral("اطلاعات واریز باید حداقل")));
    EXPECT_EQ(checkout.transferStatus(), QStringLiteral("awaiting_transfer")) << "nothing was sent";

    checkout.setTransferDetails(QStringLiteral("پیگیری 123456 ساعت 10:20"));
    blockingWait(checkout.submitTransferDetailsTask());
    EXPECT_TRUE(checkout.transferMessage().isEmpty());
    EXPECT_EQ(checkout.transferStatus(), QStringLiteral("awaiting_review"));
    EXPECT_EQ(page->statusMessage(), QStringLiteral("اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."));
    EXPECT_FALSE(page->owned());

    // The server approves after its review delay; the next reload shows the course owned.
    for (int attempt = 0; attempt < 40 && !page->owned(); ++attempt) {
        // qWait keeps the event loop running between reloads. Forty rounds of 250 ms allow at
        // least ten seconds, and the loop ends as soon as the course is owned.
        QTest::qWait(250);
        blockingWait(page->reloadTask());
    }
    EXPECT_TRUE(page->owned());
}
