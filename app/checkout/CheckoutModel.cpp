/*
 * Drives the purchase of one course: coupon, instalment plan, gateway payment and bank transfer.
 * The page object owns this model and holds the course, the quote, the notice and the busy flag;
 * the model keeps the student's inputs and the state of the transfer, and derives amounts and
 * labels from both on each read. The coupon, gateway, reservation and details requests share the
 * page's busy flag, so one running request shuts out the others. After each await in these tasks
 * that is followed by member access, a guarded pointer tells whether the model still exists.
 */
#include "checkout/CheckoutModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "checkout/CheckoutTexts.h"
#include "course/CourseDetailViewModel.h"
#include "formats/TomanFormat.h"
#include "payments/GatewayPayment.h"
#include "payments/PaymentTexts.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "resources/StudentAgenda.h"
#include "services/WebAddressOpener.h"

namespace lms {

namespace {

// Pay buttons run at most one request at a time; a second press while one runs (a double click,
// a repeating key) is dropped here as well as by the disabled button.
class BusyScope {
public:
    // Sets the flag for the life of the scope, so each co_return and exception clears it too.
    // Declared in a coroutine, it lives in the frame and keeps the page busy across awaits.
    explicit BusyScope(CourseDetailViewModel &page) : m_page(&page) { page.setBusy(true); }
    ~BusyScope()
    {
        // The page can be destroyed while a request is pending, and the scope in the coroutine
        // frame may outlive it.
        if (m_page) {
            m_page->setBusy(false);
        }
    }
    // A copy would clear the flag a second time, possibly while another request is running.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<CourseDetailViewModel> m_page;
};

} // namespace

CheckoutModel::CheckoutModel(CourseDetailViewModel &page, LmsRepository &repository, PageResources &resources)
    : QObject(&page), m_page(page), m_repository(repository), m_resources(&resources)
{
    // Amounts and labels here are computed from the page's course, quote and methods, so a page
    // change has to reach this model's bindings as well.
    connect(&page, &CourseDetailViewModel::changed, this, &CheckoutModel::changed);
}

void CheckoutModel::setCouponText(const QString &text)
{
    if (text != m_couponText) {
        m_couponText = text;
        emit changed();
    }
}

QString CheckoutModel::quoteMessage() const
{
    const auto &quote = m_page.couponQuote();
    // The message of a rejected coupon is left out here; applyCouponTask puts it in the page's
    // action error.
    return quote && quote->valid ? quote->message : QString();
}

bool CheckoutModel::allowFour() const
{
    return m_page.course() && m_page.course()->allowFourInstallments;
}

// The single source for the price on the tiles, the schedule and the pay button. A valid quote
// wins over the course price: with a price of 900 and a valid quote of 700 it gives 700, and after
// an invalid quote 900 again. Without a course or a valid quote it is 0.
qint64 CheckoutModel::payableAmount() const
{
    const auto &quote = m_page.couponQuote();
    if (quote && quote->valid) {
        return quote->payableToman;
    }
    return m_page.course() ? m_page.course()->priceToman : 0;
}

QString CheckoutModel::payableAmountText() const
{
    return TomanFormat::grouped(payableAmount());
}

QList<PlanOption> CheckoutModel::planOptions() const
{
    const qint64 amount = payableAmount();
    // The stored plan goes through effectivePlan on each read, together with the course's current
    // permission for four instalments, so the tiles, the schedule and the requests agree on the
    // plan even when the course is reloaded.
    const qint64 selected = CheckoutTexts::effectivePlan(m_planMonths, allowFour());
    QList<PlanOption> out;
    // Offers 1 to 3 months, and a fourth where the course allows it.
    for (qint64 months = 1; months <= (allowFour() ? 4 : 3); ++months) {
        PlanOption option;
        option.months = static_cast<int>(months);
        option.label = CheckoutTexts::planTileLabel(months);
        option.amount = CheckoutTexts::planTileAmount(amount, months);
        // A single payment names the whole amount; a split plan names its first part, taken from
        // the same splitAmounts that fills the schedule.
        option.accessibleName = months == 1
            ? QStringLiteral("پرداخت یکجا، %1 تومان").arg(TomanFormat::grouped(amount))
            : QStringLiteral("پرداخت در %1 قسط ماهانه، هر قسط %2 تومان")
                  .arg(months)
                  .arg(TomanFormat::grouped(CheckoutTexts::splitAmounts(amount, months).first()));
        option.selected = months == selected;
        out.append(option);
    }
    return out;
}

QString CheckoutModel::scheduleHeading() const
{
    const qint64 months = CheckoutTexts::effectivePlan(m_planMonths, allowFour());
    return months > 1 ? CheckoutTexts::scheduleHeading(months) : QStringLiteral("پرداخت یکجا");
}

QList<ScheduleRow> CheckoutModel::schedule() const
{
    const qint64 months = CheckoutTexts::effectivePlan(m_planMonths, allowFour());
    QList<ScheduleRow> rows;
    // Paying at once has no due dates, so the list stays empty and scheduleHeading supplies the
    // text for that case.
    if (months <= 1) {
        return rows;
    }
    const QList<qint64> parts = CheckoutTexts::splitAmounts(payableAmount(), months);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The index starts at 0 but rows and due labels count from 1, so the first part is "1.".
        rows.append(
            {QStringLiteral("%1.").arg(i + 1), CheckoutTexts::scheduleDueLabel(i + 1), TomanFormat::grouped(parts[i])});
    }
    return rows;
}

QVariantList CheckoutModel::planOptionValues() const
{
    QVariantList out;
    for (const PlanOption &option : planOptions()) {
        out.append(QVariant::fromValue(option));
    }
    return out;
}

QVariantList CheckoutModel::scheduleValues() const
{
    QVariantList out;
    for (const ScheduleRow &row : schedule()) {
        out.append(QVariant::fromValue(row));
    }
    return out;
}

bool CheckoutModel::gatewayEnabled() const
{
    return offeredMethods(m_page.paymentMethods()).gateway;
}

bool CheckoutModel::transferEnabled() const
{
    return offeredMethods(m_page.paymentMethods()).transfer;
}

QString CheckoutModel::gatewayLabel() const
{
    return CheckoutTexts::buyLabel(QStringLiteral("خرید دوره از طریق درگاه"), payableAmount(),
                                   CheckoutTexts::effectivePlan(m_planMonths, allowFour()));
}

bool CheckoutModel::busy() const
{
    return m_page.busy();
}

QString CheckoutModel::transferAmountLine() const
{
    const qint64 months = CheckoutTexts::effectivePlan(m_planMonths, allowFour());
    // transferAmount receives both the amount stored from a reservation, which may be absent, and
    // the current payable amount.
    return CheckoutTexts::transferAmountLine(CheckoutTexts::transferAmount(m_transferAmount, payableAmount(), months),
                                             months);
}

QString CheckoutModel::transferExplanation() const
{
    return CheckoutTexts::transferExplanation(CheckoutTexts::effectivePlan(m_planMonths, allowFour()));
}

void CheckoutModel::setTransferDetails(const QString &text)
{
    if (text != m_transferDetails) {
        m_transferDetails = text;
        emit changed();
    }
}

// Compares the adjusted plan, not the raw request, so a choice that effectivePlan maps to the
// current plan emits nothing.
void CheckoutModel::choosePlan(int months)
{
    const qint64 chosen = CheckoutTexts::effectivePlan(months, allowFour());
    if (chosen != m_planMonths) {
        m_planMonths = chosen;
        emit changed();
    }
}

void CheckoutModel::applyCoupon()
{
    runDetached(applyCouponTask(), lcCheckout(), "coupon preview");
}

QCoro::Task<void> CheckoutModel::applyCouponTask()
{
    // Nothing suspends between this test and the BusyScope below, so two calls on the same thread
    // cannot both get through.
    if (m_page.busy()) {
        co_return;
    }
    QPointer<CheckoutModel> self(this);
    BusyScope busy(m_page);
    m_page.setActionError(std::nullopt);
    try {
        CouponQuote quote = co_await m_repository.previewCoupon(m_page.courseId(), m_couponText);
        if (!self) {
            co_return;
        }
        // Both values are copied out before the quote is moved into the page, because a moved-from
        // quote must not be read.
        const bool valid = quote.valid;
        const QString message = quote.message;
        // An invalid answer still replaces the previous quote, so the price falls back.
        m_page.setCouponQuote(std::move(quote));
        if (!valid) {
            m_page.setActionError(message);
        }
    } catch (...) {
        if (self) {
            m_page.setActionError(ApiMessages::messageFrom(std::current_exception()));
        }
    }
}

void CheckoutModel::startGatewayPayment()
{
    runDetached(startGatewayPaymentTask(), lcCheckout(), "gateway payment");
}

// Starts the purchase, opens the gateway and waits for a verdict. The BusyScope lasts for the
// whole wait, so other pay actions are dropped while the student is in the browser.
QCoro::Task<void> CheckoutModel::startGatewayPaymentTask()
{
    if (m_page.busy() || !m_resources) {
        co_return;
    }
    QPointer<CheckoutModel> self(this);
    BusyScope busy(m_page);
    // The previous attempt's error and notice are cleared first, so they cannot be taken for the
    // result of this one.
    m_page.setActionError(std::nullopt);
    m_page.setNotice(std::nullopt);
    try {
        const PurchaseStart start = co_await m_repository.startPayment(
            m_page.courseId(), CheckoutTexts::effectivePlan(m_planMonths, allowFour()), m_couponText);
        if (!self) {
            co_return;
        }
        // A course that is already paid, or that needs no payment, goes straight to the success
        // path; no payment page is opened and no pending purchase is recorded.
        if (start.alreadyPaid || start.skippedPayment) {
            co_await m_page.afterPaidSuccess();
            co_return;
        }
        // Recorded before the gateway opens, so the page knows the purchase while its outcome is
        // still open.
        m_page.setPendingPurchaseId(start.purchaseId);
        // The purchase id is captured by value for the status callback; the last callback sets the
        // notice that the gateway is open.
        const GatewayOutcome outcome = co_await payThroughGateway(
            *this, m_resources->webOpener(), start.paymentUrl, m_polling,
            [this, purchaseId = start.purchaseId] { return askPaymentStatus(purchaseId); },
            [this] { m_page.setNotice(CheckoutNotice::gatewayOpen()); });
        if (!self) {
            co_return;
        }
        switch (outcome.verdict) {
        case GatewayOutcome::Paid:
            co_await m_page.afterPaidSuccess();
            break;
        case GatewayOutcome::NotOpened:
            m_page.setActionError(outcome.refusal);
            break;
        case GatewayOutcome::Failed:
            m_page.setNotice(CheckoutNotice::of(PaymentStatus::Failed));
            break;
        // With no verdict the payment may still go through, so the page shows it as pending and
        // reloads to pick up the current state.
        case GatewayOutcome::Undecided:
            m_page.setNotice(CheckoutNotice::of(PaymentStatus::Pending));
            co_await m_page.reloadTask();
            break;
        // Nothing is left to show in this case, so the page stays untouched.
        case GatewayOutcome::Gone:
            break;
        }
    } catch (...) {
        if (self) {
            m_page.setActionError(ApiMessages::messageFrom(std::current_exception()));
        }
    }
}

QCoro::Task<PaymentStatus> CheckoutModel::askPaymentStatus(qint64 purchaseId)
{
    const QString status = co_await m_repository.paymentStatus(purchaseId);
    // The student is most likely still in the browser: the verdict may become a notification.
    if (m_resources && m_page.course()) {
        m_resources->agenda().offerPaymentStatus({purchaseId, m_page.courseId(), m_page.course()->title, status});
    }
    // The agenda above receives the status as the repository sent it; the gateway wait gets the
    // enum value.
    co_return paymentStatusFromWire(status);
}

void CheckoutModel::pressTransferButton()
{
    // The panel opens first, even if the page is busy and the reservation is then dropped. A press
    // while a transfer status is present reopens the panel without reserving again.
    openTransferPanel();
    if (transferStatus().isEmpty()) {
        reserveTransfer();
    }
}

void CheckoutModel::openTransferPanel()
{
    m_transferPanelOpen = true;
    m_transferMessage.reset();
    if (const auto &methods = m_page.paymentMethods()) {
        // Fills in the page's general account data just where nothing is stored yet, so the
        // account given by a reservation is not overwritten.
        if (!m_transferAccountNumber) {
            m_transferAccountNumber = methods->sheba;
        }
        if (!m_transferAccountHolder) {
            m_transferAccountHolder = methods->shebaName;
        }
    }
    emit changed();
}

void CheckoutModel::reserveTransfer()
{
    runDetached(reserveTransferTask(), lcCheckout(), "bank transfer reservation");
}

QCoro::Task<void> CheckoutModel::reserveTransferTask()
{
    if (m_page.busy()) {
        co_return;
    }
    QPointer<CheckoutModel> self(this);
    BusyScope busy(m_page);
    m_page.setActionError(std::nullopt);
    m_page.setNotice(std::nullopt);
    // The panel is opened and its old message cleared before the request, so the student sees the
    // panel while waiting and a later failure has a place to appear.
    m_transferMessage.reset();
    m_transferPanelOpen = true;
    emit changed();
    try {
        ShebaReserveResult answer = co_await m_repository.reserveShebaPayment(
            m_page.courseId(), CheckoutTexts::effectivePlan(m_planMonths, allowFour()), m_couponText,
            m_transferDetails);
        if (!self) {
            co_return;
        }
        // An already paid course needs no transfer, so the reservation fields keep their former
        // values.
        if (answer.alreadyPaid) {
            co_await m_page.afterPaidSuccess();
            co_return;
        }
        // submitTransferDetailsTask needs this id; until it is stored, details are refused.
        m_transferPurchaseId = answer.purchaseId;
        m_transferAccountNumber = answer.sheba;
        m_transferAccountHolder = answer.shebaName;
        m_transferStatus = answer.reserveStatus;
        // A reservation without an amount leaves the line to the plan's own arithmetic.
        m_transferAmount = answer.amountToman > 0 ? std::optional<qint64>(answer.amountToman) : std::nullopt;
        // An empty server message becomes no notice at all rather than a blank one.
        m_page.setNotice(answer.message.isEmpty()
                             ? std::nullopt
                             : std::optional<CheckoutNotice>(CheckoutNotice::fromServer(answer.message)));
        if (m_resources) {
            // The reservation changes the student's purchases, so the list held by the page
            // resources is marked stale.
            m_resources->invalidateMyPurchases();
        }
        emit changed();
    } catch (...) {
        if (self) {
            // Transfer failures go to the panel's own message, unlike coupon and gateway failures,
            // which go to the page's action error.
            m_transferMessage = ApiMessages::messageFrom(std::current_exception());
            emit changed();
        }
    }
}

void CheckoutModel::submitTransferDetails()
{
    runDetached(submitTransferDetailsTask(), lcCheckout(), "bank transfer details");
}

QCoro::Task<void> CheckoutModel::submitTransferDetailsTask()
{
    if (m_page.busy()) {
        co_return;
    }
    // Both input checks come before the BusyScope and the request: a missing reservation or
    // details that are too short end here with a message and no network call.
    if (!m_transferPurchaseId) {
        m_transferMessage = QStringLiteral("ابتدا رزرو شبا را انجام دهید.");
        emit changed();
        co_return;
    }
    // Trimmed before measuring, so padding with blanks cannot reach the minimum length; the
    // trimmed text is also what gets sent.
    const QString details = m_transferDetails.trimmed();
    if (details.size() < PaymentTexts::kMinShebaDetails) {
        m_transferMessage = PaymentTexts::shebaDetailsTooShort();
        emit changed();
        co_return;
    }
    QPointer<CheckoutModel> self(this);
    BusyScope busy(m_page);
    m_transferMessage.reset();
    emit changed();
    try {
        co_await m_repository.submitShebaPaymentInfo(*m_transferPurchaseId, details);
        if (!self) {
            co_return;
        }
        // The submit call yields no status to store, so the new one is set here once it has
        // returned without an exception.
        m_transferStatus = QStringLiteral("awaiting_review");
        m_page.setNotice(CheckoutNotice::of(PaymentStatus::AwaitingReview));
        if (m_resources) {
            m_resources->invalidateMyPurchases();
        }
        emit changed();
    } catch (...) {
        if (self) {
            m_transferMessage = ApiMessages::messageFrom(std::current_exception());
            emit changed();
        }
    }
}

} // namespace lms
