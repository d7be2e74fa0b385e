/*
 * Runs one gateway payment as a coroutine: it opens the page, then waits and asks in turn until a
 * verdict, the loss of the owner or the last attempt.
 */
#include "payments/GatewayPayment.h"

#include "services/WebAddressOpener.h"

#include <QCoroTimer>
#include <QPointer>

namespace lms {

QCoro::Task<GatewayOutcome> payThroughGateway(QObject &owner, WebAddressOpener &opener, QString paymentUrl,
                                              GatewayPolling polling, std::function<QCoro::Task<PaymentStatus>()> ask,
                                              std::function<void()> opened)
{
    // The references are used only before the first suspension; afterwards only this pointer tells
    // whether the owner lives.
    const QPointer<QObject> alive(&owner);
    if (const std::optional<QString> refused = openServerWebAddress(opener, paymentUrl)) {
        co_return GatewayOutcome{GatewayOutcome::NotOpened, *refused};
    }
    if (opened) {
        opened();
    }
    for (int attempt = 0; attempt < polling.attempts; ++attempt) {
        co_await QCoro::sleepFor(attempt == 0 ? polling.firstWait : polling.laterWait);
        if (!alive) {
            co_return GatewayOutcome{GatewayOutcome::Gone, {}};
        }
        const PaymentStatus status = co_await ask();
        // Checked again because the owner can also be destroyed while `ask` is suspended.
        if (!alive) {
            co_return GatewayOutcome{GatewayOutcome::Gone, {}};
        }
        if (opensCourse(status)) {
            co_return GatewayOutcome{GatewayOutcome::Paid, {}};
        }
        if (status == PaymentStatus::Failed) {
            co_return GatewayOutcome{GatewayOutcome::Failed, {}};
        }
    }
    // Pending and AwaitingReview both use up attempts; zero attempts end here without a question.
    co_return GatewayOutcome{GatewayOutcome::Undecided, {}};
}

} // namespace lms
