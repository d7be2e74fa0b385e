#include "async/BlockingWait.h"
#include "checkout/CheckoutTexts.h"
#include "payments/GatewayPayment.h"
#include "payments/PaymentStatus.h"
#include "services/WebAddressOpener.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using namespace lms;
using namespace std::chrono_literals;

TEST(PaymentFlow, TheStatusLineIsMadeFromTheServersWord)
{
    struct Case {
        const char *wire;
        PaymentStatus status;
        const char *text;
        const char *tone;
    };
    // A word the client does not know counts as pending, so a new status on the server reads as
    // waiting and not as a failure.
    const QList<Case> cases{
        {"paid", PaymentStatus::Paid, "پرداخت‌شده", "paid"},
        // The first instalment paid opens the course just as a whole payment does.
        {"partial", PaymentStatus::Partial, "پرداخت‌شده", "paid"},
        {"failed", PaymentStatus::Failed, "پرداخت ناموفق", "failed"},
        {"awaiting_review", PaymentStatus::AwaitingReview, "اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید.", "pending"},
        {"pending", PaymentStatus::Pending, "در انتظار پرداخت", "pending"},
        {"something_new", PaymentStatus::Pending, "در انتظار پرداخت", "pending"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wire);
        const PaymentStatus status = paymentStatusFromWire(QString::fromLatin1(c.wire));
        EXPECT_EQ(status, c.status);
        const CheckoutNotice notice = CheckoutNotice::of(status);
        EXPECT_EQ(CheckoutTexts::noticeText(notice), QString::fromUtf8(c.text));
        EXPECT_EQ(CheckoutTexts::noticeTone(notice), QString::fromLatin1(c.tone));
    }
    // A pending payment says why it waits: the open gateway, or the server's own sentence.
    EXPECT_EQ(CheckoutTexts::noticeText(CheckoutNotice::gatewayOpen()), QStringLiteral("در انتظار تأیید پرداخت…"));
    // The server's own sentence passes through unchanged, with the tone of a payment still
    // waiting.
    const QString reserved = QStringLiteral("رزرو شبا ثبت شد.");
    EXPECT_EQ(CheckoutTexts::noticeText(CheckoutNotice::fromServer(reserved)), reserved);
    EXPECT_EQ(CheckoutTexts::noticeTone(CheckoutNotice::fromServer(reserved)), QStringLiteral("pending"));
}

TEST(PaymentFlow, MethodsOnOfferBeforeAndAfterTheServerSays)
{
    EXPECT_TRUE(offeredMethods(std::nullopt).gateway) << "until the answer the gateway stays offered";
    EXPECT_FALSE(offeredMethods(std::nullopt).transfer);
    // The first flag is the gateway and the second the transfer; once the server has answered, its
    // flags replace the default, even when both are false.
    const OfferedMethods transferOnly = offeredMethods(PublicPaymentMethods{false, true, {}, {}});
    EXPECT_FALSE(transferOnly.gateway);
    EXPECT_TRUE(transferOnly.transfer);
    const OfferedMethods none = offeredMethods(PublicPaymentMethods{false, false, {}, {}});
    EXPECT_FALSE(none.gateway || none.transfer);
}

namespace {

// The operating system's browser, as far as the gateway needs it: what it was handed.
class RecordingBrowser final : public WebAddressOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Tiny waits and at most five questions, so that even a payment never decided ends quickly.
const GatewayPolling kQuick{1ms, 1ms, 5};

} // namespace

// The callbacks are temporaries whose captures the coroutines use while suspended. They stay alive
// because blockingWait finishes within the same full expression; starting the task and waiting for
// it later would leave them dangling.
TEST(PaymentFlow, TheGatewayIsAskedUntilItsVerdict)
{
    struct Case {
        const char *name;
        QList<PaymentStatus> answers;
        GatewayOutcome::Verdict verdict;
        int questions;
    };
    // The last column counts questions: asking stops at the first verdict, while an undecided
    // payment uses up every attempt.
    const QList<Case> cases{
        {"paid", {PaymentStatus::Pending, PaymentStatus::Paid}, GatewayOutcome::Paid, 2},
        {"first instalment", {PaymentStatus::Partial}, GatewayOutcome::Paid, 1},
        {"failed", {PaymentStatus::Pending, PaymentStatus::Pending, PaymentStatus::Failed}, GatewayOutcome::Failed, 3},
        // A transfer under review is not the gateway's verdict: the client keeps asking.
        {"never decided", {PaymentStatus::AwaitingReview}, GatewayOutcome::Undecided, kQuick.attempts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject page;
        RecordingBrowser browser;
        int asked = 0;
        // Stays false if the callback never runs, and becomes false if it runs after a question
        // was asked.
        bool openedFirst = false;
        const GatewayOutcome outcome = blockingWait(payThroughGateway(
            page, browser, QStringLiteral("https://gateway.example/pay/A1"), kQuick,
            [&]() -> QCoro::Task<PaymentStatus> {
                // Once the list is used up its last answer repeats: with a single entry, all five
                // questions read index 0. The template argument is needed because asked is an int
                // and the size is not.
                const qsizetype at = std::min<qsizetype>(asked++, c.answers.size() - 1);
                co_return c.answers.at(at);
            },
            [&] { openedFirst = asked == 0; }));
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(browser.opened.size(), 1);
        EXPECT_TRUE(openedFirst) << "the page is in the browser before the first question";
    }
}

// The question would answer Paid, so asking even once would show up in the verdict as well as in
// the count.
TEST(PaymentFlow, NothingIsAskedWhenTheBrowserWasNotGivenThePage)
{
    QObject page;
    RecordingBrowser browser;
    int asked = 0;
    const GatewayOutcome outcome = blockingWait(payThroughGateway(page, browser, QStringLiteral("file:///tmp/pay.sh"),
                                                                  kQuick, [&]() -> QCoro::Task<PaymentStatus> {
                                                                      ++asked;
                                                                      co_return PaymentStatus::Paid;
                                                                  }));
    EXPECT_EQ(outcome.verdict, GatewayOutcome::NotOpened);
    // The outcome carries the reason for the refusal, so the caller has something to show.
    EXPECT_FALSE(outcome.refusal.isEmpty());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST(PaymentFlow, AFailedQuestionEndsTheWaitAndAPageThatLeftStopsIt)
{
    QObject page;
    RecordingBrowser browser;
    EXPECT_THROW(blockingWait(payThroughGateway(page, browser, QStringLiteral("https://gateway.example/pay/A1"), kQuick,
                                                []() -> QCoro::Task<PaymentStatus> {
                                                    throw std::runtime_error("no answer");
                                                    // Never reached, but its co_return makes the lambda
                                                    // a coroutine. The exception then travels inside the
                                                    // task and is thrown again where it is awaited,
                                                    // instead of escaping from the call itself.
                                                    co_return PaymentStatus::Pending;
                                                })),
                 std::runtime_error);

    // Allocated without an owner because the timer below deletes it; a page on the stack must not
    // be given to deleteLater.
    auto *leaving = new QObject;
    int asked = 0;
    // The deletion happens in the event loop that runs while blockingWait waits, so the page
    // disappears in the middle of the polling.
    QTimer::singleShot(30ms, leaving, &QObject::deleteLater);
    const GatewayOutcome outcome
        = blockingWait(payThroughGateway(*leaving, browser, QStringLiteral("https://gateway.example/pay/A2"),
                                         GatewayPolling{10ms, 10ms, 1000}, [&]() -> QCoro::Task<PaymentStatus> {
                                             ++asked;
                                             co_return PaymentStatus::Pending;
                                         }));
    // Gone, not Undecided: the wait ended because the page left, and the count below 1000 confirms
    // that the attempts had not run out.
    EXPECT_EQ(outcome.verdict, GatewayOutcome::Gone);
    EXPECT_LT(asked, 1000);
}
