// The payments page's model against the real embedded server, with a test browser on its
// payment gateway: instalments paid by gateway and by transfer, the extension, a failed gateway
// page, the return to the window while the gateway is open, and a page left mid-payment.
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "GatewayBrowser.h"
#include "async/BlockingWait.h"
#include "payments/PaymentTexts.h"
#include "payments/PaymentsViewModel.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "session/SessionNotifier.h"
#include "text/IsoDateTime.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// The course the demo student buys in three instalments here (he owns 1, 2 and 6 already).
constexpr qint64 kThreeInstalmentCourse = 3;
// The seeded purchase of course 2: two instalments, the first paid, the second due in 10 days.
constexpr qint64 kSeededPartialCourse = 2;

class PaymentsPageTest : public test::ClientAgainstServer {
protected:
    QStringList serverArguments() const override
    {
        // A reported transfer stays under review for the whole test.
        return {QStringLiteral("--review-delay"), QStringLiteral("3600")};
    }
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        auto opener = std::make_unique<test::GatewayBrowser>(server->caFile());
        browser = opener.get();
        resources->setWebOpener(std::move(opener));
    }
    void TearDown() override
    {
        resources.reset();
        ClientAgainstServer::TearDown();
    }

    std::unique_ptr<PaymentsViewModel> openPage(InstallmentPolling polling)
    {
        auto page = std::make_unique<PaymentsViewModel>(*container, *resources, polling);
        EXPECT_TRUE(test::waitUntil([&] { return page->hasList() && page->paymentMethods().has_value(); }));
        return page;
    }

    std::optional<PurchaseRecord> serverPurchase(qint64 courseId)
    {
        for (const PurchaseRecord &p : blockingWait(container->repository().myPurchases())) {
            if (p.courseTitle == courseTitle(courseId)) {
                return p;
            }
        }
        return std::nullopt;
    }
    QString courseTitle(qint64 courseId)
    {
        return blockingWait(container->repository().courseDetailCached(courseId)).item.title;
    }
    static std::optional<PurchaseRecord> onPage(const PaymentsViewModel &page, qint64 purchaseId)
    {
        for (const PurchaseRecord &p : page.purchaseList()) {
            if (p.id == purchaseId) {
                return p;
            }
        }
        return std::nullopt;
    }

    // A purchase in three instalments whose first one the student paid on the gateway.
    PurchaseRecord buyInThreeInstalments()
    {
        const PurchaseStart start
            = blockingWait(container->repository().startPayment(kThreeInstalmentCourse, 3, QString()));
        EXPECT_FALSE(start.paymentUrl.isEmpty());
        browser->setChoice(test::GatewayBrowser::Choice::Pay);
        EXPECT_TRUE(browser->openUrl(QUrl(start.paymentUrl)));
        EXPECT_TRUE(test::waitUntil([&] { return browser->settled() == 1; })) << browser->error().toStdString();
        const std::optional<PurchaseRecord> bought = serverPurchase(kThreeInstalmentCourse);
        EXPECT_TRUE(bought.has_value());
        return bought.value_or(PurchaseRecord{});
    }

    std::unique_ptr<PageResources> resources;
    test::GatewayBrowser *browser = nullptr;
};

// Polling that ends only when the server reports the instalment paid: the test's own time
// limit would end the test long before these attempts run out.
const InstallmentPolling kUntilPaid{10ms, 50ms, 1'000'000};
// Polling that gives up after a fraction of a second.
const InstallmentPolling kGivesUpSoon{10ms, 20ms, 10};

} // namespace

TEST_F(PaymentsPageTest, SecondInstalmentByGatewayThenThirdByTransfer)
{
    const PurchaseRecord bought = buyInThreeInstalments();
    ASSERT_EQ(bought.installments.size(), 3);
    ASSERT_EQ(bought.status, QStringLiteral("partial"));
    const qint64 second = bought.installments[1].id;
    const qint64 third = bought.installments[2].id;

    auto page = openPage(kUntilPaid);
    ASSERT_TRUE(onPage(*page, bought.id).has_value());
    ASSERT_TRUE(onPage(*page, bought.id)->installments[1].canPay);
    ASSERT_FALSE(onPage(*page, bought.id)->installments[2].canPay) << "instalments are paid in order";

    // A double click and a repeated key: one payment only.
    page->payInstallmentGateway(second);
    page->payInstallmentGateway(second);
    EXPECT_EQ(page->busyInstallmentId(), second);
    EXPECT_TRUE(page->isRunning(second));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isRunning(second); }, 60'000));
    ASSERT_EQ(browser->opened().size(), 2) << "the first instalment's page and this one's";
    EXPECT_EQ(browser->opened().last().scheme(), QStringLiteral("https"));
    EXPECT_EQ(page->actionError(), QString()) << browser->error().toStdString();
    EXPECT_FALSE(page->waitingForGateway());
    EXPECT_EQ(page->busyInstallmentId(), 0);
    std::optional<PurchaseRecord> shown = onPage(*page, bought.id);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->installments[1].status, QStringLiteral("paid"));
    EXPECT_EQ(shown->paidInstallments, 2);
    ASSERT_TRUE(shown->installments[2].canPay);

    // Details that are too short once trimmed are refused on the page and never sent.
    page->payInstallmentSheba(third, QStringLiteral("  ab \n"));
    EXPECT_EQ(page->actionError(), PaymentTexts::shebaDetailsTooShort());
    EXPECT_FALSE(page->isRunning(third));
    EXPECT_EQ(serverPurchase(kThreeInstalmentCourse)->installments[2].status, QStringLiteral("pending"));

    page->payInstallmentSheba(third, QStringLiteral("  پیگیری 884412، ساعت 10  "));
    EXPECT_EQ(page->actionError(), QString()) << "a new action clears the last error";
    page->payInstallmentSheba(third, QStringLiteral("پیگیری دوباره"));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isRunning(third); }));
    EXPECT_EQ(page->actionError(), QString());
    shown = onPage(*page, bought.id);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->installments[2].status, QStringLiteral("awaiting_review"));
    EXPECT_TRUE(PaymentTexts::awaitingReview(*shown, shown->installments[2]));
    EXPECT_FALSE(shown->installments[2].canPay);

    // The card's row says so.
    InstallmentListModel *rows = nullptr;
    for (int row = 0; row < page->purchases()->rowCount(); ++row) {
        if (page->purchaseList().at(row).id == bought.id) {
            rows = page->purchases()->installmentsAt(row);
        }
    }
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->data(rows->index(2), InstallmentListModel::AwaitingReviewRole).toBool());
    EXPECT_EQ(rows->data(rows->index(2), InstallmentListModel::StateWordRole).toString(),
              QStringLiteral("منتظر تأیید شبا"));
}

TEST_F(PaymentsPageTest, ExtensionIsGrantedOnceAndItsButtonGoes)
{
    const PurchaseRecord seeded = *serverPurchase(kSeededPartialCourse);
    ASSERT_EQ(seeded.installments.size(), 2);
    const PurchaseInstallment before = seeded.installments[1];
    ASSERT_TRUE(before.canExtend);

    auto page = openPage(kGivesUpSoon);
    page->extendInstallment(before.id);
    page->extendInstallment(before.id);
    ASSERT_TRUE(test::waitUntil([&] { return !page->isRunning(before.id); }));
    EXPECT_EQ(page->actionError(), QString());

    const PurchaseInstallment after = onPage(*page, seeded.id)->installments[1];
    EXPECT_FALSE(after.canExtend) << "the button goes";
    EXPECT_TRUE(after.extendedAt.has_value());
    EXPECT_FALSE(PaymentTexts::extendedLine(after).isEmpty());
    // Five days once, although the button was pressed twice.
    const QDateTime due = parseIsoDateTime(*after.dueAt);
    EXPECT_EQ(parseIsoDateTime(*before.dueAt).secsTo(due), 5 * 86400);

    // The server refuses a second extension; the page does not ask for one.
    page->extendInstallment(before.id);
    EXPECT_FALSE(page->isRunning(before.id));
    EXPECT_THROW(blockingWait(container->repository().extendInstallment(before.id)), std::exception);
}

TEST_F(PaymentsPageTest, FailedGatewayPageLeavesTheInstalmentPayable)
{
    const PurchaseRecord seeded = *serverPurchase(kSeededPartialCourse);
    const qint64 second = seeded.installments[1].id;
    browser->setChoice(test::GatewayBrowser::Choice::Fail);

    auto page = openPage(kGivesUpSoon);
    page->payInstallmentGateway(second);
    ASSERT_TRUE(test::waitUntil([&] { return !page->isRunning(second); }));
    EXPECT_EQ(browser->settled(), 1) << browser->error().toStdString();
    EXPECT_FALSE(page->waitingForGateway());
    EXPECT_EQ(page->busyInstallmentId(), 0);
    const PurchaseInstallment shown = onPage(*page, seeded.id)->installments[1];
    EXPECT_EQ(shown.status, QStringLiteral("pending"));
    EXPECT_TRUE(shown.canPay) << "the pay button is back";

    // And it can be paid again right away.
    browser->setChoice(test::GatewayBrowser::Choice::Pay);
    auto patient = openPage(kUntilPaid);
    patient->payInstallmentGateway(second);
    ASSERT_TRUE(test::waitUntil([&] { return !patient->isRunning(second); }));
    EXPECT_EQ(onPage(*patient, seeded.id)->status, QStringLiteral("paid"));
}

TEST_F(PaymentsPageTest, ReturningToTheWindowRefreshesButKeepsTheSpinnerUntilPaid)
{
    const PurchaseRecord seeded = *serverPurchase(kSeededPartialCourse);
    const qint64 second = seeded.installments[1].id;
    browser->setChoice(test::GatewayBrowser::Choice::Leave);

    auto page = openPage(kUntilPaid);
    // Another page's purchase list is told too: the resume refresh invalidates the shared list.
    QSignalSpy invalidated(resources.get(), &PageResources::myPurchasesInvalidated);
    page->payInstallmentGateway(second);
    ASSERT_TRUE(test::waitUntil([&] { return page->waitingForGateway(); }));
    const qsizetype before = invalidated.count();

    page->applicationBecameActive();
    ASSERT_TRUE(test::waitUntil([&] { return !page->waitingForGateway(); }));
    EXPECT_GT(invalidated.count(), before);
    EXPECT_TRUE(page->isRunning(second)) << "the gateway may still answer";

    // The student pays in the browser after all: the polling sees it.
    test::GatewayBrowser paying(server->caFile());
    ASSERT_TRUE(paying.openUrl(browser->opened().last()));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isRunning(second); }));
    EXPECT_EQ(paying.settled(), 1);
    EXPECT_EQ(onPage(*page, seeded.id)->installments[1].status, QStringLiteral("paid"));
}

TEST_F(PaymentsPageTest, PageLeftWhileThePaymentRunsEndsQuietly)
{
    const PurchaseRecord seeded = *serverPurchase(kSeededPartialCourse);
    browser->setChoice(test::GatewayBrowser::Choice::Leave);
    auto page = openPage(kUntilPaid);
    page->payInstallmentGateway(seeded.installments[1].id);
    // Its other buttons are disabled meanwhile: nothing is sent for them.
    page->extendInstallment(seeded.installments[1].id);
    ASSERT_TRUE(test::waitUntil([&] { return page->waitingForGateway(); }));
    page.reset();
    // The polling wakes up to a page that is gone and stops.
    test::spinFor(300ms);
    const PurchaseRecord after = *serverPurchase(kSeededPartialCourse);
    EXPECT_EQ(after.installments[1].status, QStringLiteral("pending"));
    EXPECT_FALSE(after.installments[1].extendedAt.has_value());
}

class FreshStudentPaymentsTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        SessionNotifier &session = container->session();
        const QString phone = QStringLiteral("09350000002");
        ASSERT_TRUE(blockingWait(session.sendOtp(phone)).has_value());
        blockingWait(session.verifyOtp(QStringLiteral("12345"), QStringLiteral("رضا کریمی"),
                                       nationalIdFor(QStringLiteral("004215783")), phone));
        ASSERT_TRUE(session.state().signedIn()) << session.state().error.value_or(QString()).toStdString();
    }
};

TEST_F(FreshStudentPaymentsTest, SeesAnEmptyList)
{
    PageResources resources(container->repository());
    PaymentsViewModel page(*container, resources);
    EXPECT_TRUE(page.loading());
    ASSERT_TRUE(test::waitUntil([&] { return page.hasList(); }));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(page.errorText(), QString());
}
