/*
 * Loads the student's purchases, shows them as cards with instalment rows, and runs the gateway
 * payment, bank transfer and extension of an instalment. Records flow one way: reloadList fetches
 * them, PurchaseListModel stores them and hands each card's purchase to its own
 * InstallmentListModel, and the roles are worked out when the view asks. An action checks its
 * instalment, marks it with beginAction, sends its request, normally fetches the list again
 * through refreshTask, and unmarks it with endAction. The view model's m_running is the source of
 * the busy state and is copied down into both models. The tasks are coroutines that may outlive
 * the page, so they test a QPointer after waiting.
 */
#include "payments/PaymentsViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "payments/PaymentTexts.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "resources/StudentAgenda.h"
#include "services/WebAddressOpener.h"
#include "session/AppContainer.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace lms {

namespace {

// Keeps the order of the items, so comparing two results also tells a reordering: 4, 5 and 5, 4
// count as different rows.
template <typename T, typename Id> QList<qint64> idsOf(const QList<T> &items, Id id)
{
    QList<qint64> ids;
    ids.reserve(items.size());
    for (const T &item : items) {
        ids << id(item);
    }
    return ids;
}

} // namespace

int InstallmentListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_purchase.installments.size());
}

QVariant InstallmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_purchase.installments.size()) {
        return {};
    }
    const PurchaseInstallment &item = m_purchase.installments.at(index.row());
    switch (role) {
    case InstallmentIdRole:
        return item.id;
    case TitleRole:
        return PaymentTexts::installmentTitle(item);
    case StateWordRole:
        return PaymentTexts::installmentStateWord(item);
    case StateColorRole:
        return PaymentTexts::installmentStateColor(item);
    case OverdueRole:
        return item.isOverdue;
    case DueLineRole:
        return PaymentTexts::dueLine(item);
    case PaidLineRole:
        return PaymentTexts::installmentPaidLine(item);
    case AuthorityLineRole:
        return PaymentTexts::installmentAuthorityLine(item);
    case ExtendedLineRole:
        return PaymentTexts::extendedLine(item);
    case CanPayRole:
        return item.canPay;
    case CanExtendRole:
        return item.canExtend;
    case AwaitingReviewRole:
        // Needs the whole purchase, because a transfer can also wait on the purchase's reservation
        // rather than on this instalment.
        return PaymentTexts::awaitingReview(m_purchase, item);
    case GatewayLabelRole:
        return PaymentTexts::gatewayButtonLabel(item);
    case ShebaLabelRole:
        return PaymentTexts::shebaButtonLabel(item);
    case GatewayAccessibleNameRole:
        return PaymentTexts::gatewayAccessibleName(m_purchase, item);
    case ShebaAccessibleNameRole:
        return PaymentTexts::shebaAccessibleName(m_purchase, item);
    case ExtendAccessibleNameRole:
        return PaymentTexts::extendAccessibleName(m_purchase, item);
    case BusyRole:
        // Comes from the set given to setRunning, not from the record, so a refresh of the
        // purchase leaves it as it is.
        return m_running.contains(item.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> InstallmentListModel::roleNames() const
{
    return {{InstallmentIdRole, "installmentId"},
            {TitleRole, "title"},
            {StateWordRole, "stateWord"},
            {StateColorRole, "stateColor"},
            {OverdueRole, "overdue"},
            {DueLineRole, "dueLine"},
            {PaidLineRole, "paidLine"},
            {AuthorityLineRole, "authorityLine"},
            {ExtendedLineRole, "extendedLine"},
            {CanPayRole, "canPay"},
            {CanExtendRole, "canExtend"},
            {AwaitingReviewRole, "awaitingReview"},
            {GatewayLabelRole, "gatewayLabel"},
            {ShebaLabelRole, "shebaLabel"},
            {GatewayAccessibleNameRole, "gatewayAccessibleName"},
            {ShebaAccessibleNameRole, "shebaAccessibleName"},
            {ExtendAccessibleNameRole, "extendAccessibleName"},
            {BusyRole, "busy"}};
}

void InstallmentListModel::show(const PurchaseRecord &purchase)
{
    const auto id = [](const PurchaseInstallment &i) { return i.id; };
    // Must be compared before m_purchase is replaced. Ids 4, 5 followed by 4, 5 update in place;
    // 4, 5 followed by 5, 4 or by 4 alone reset the rows.
    const bool sameRows = idsOf(purchase.installments, id) == idsOf(m_purchase.installments, id);
    if (!sameRows) {
        // A reset has to be announced while the old rows are still in place, and closed once the
        // new ones are.
        beginResetModel();
    }
    m_purchase = purchase;
    if (!sameRows) {
        endResetModel();
    } else if (!m_purchase.installments.isEmpty()) {
        // No roles are named, which tells the view that any of them may have changed. An empty
        // list is left out because it has no first or last row to point at.
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

void InstallmentListModel::setRunning(const QSet<qint64> &running)
{
    // The view reads the new value while the change is announced.
    const QSet<qint64> before = std::exchange(m_running, running);
    // Announces just the rows whose state flipped: going from {4} to {4, 7} signals the row of 7
    // and leaves the row of 4 alone.
    for (int row = 0; row < rowCount(); ++row) {
        const qint64 id = m_purchase.installments.at(row).id;
        if (running.contains(id) != before.contains(id)) {
            emit dataChanged(index(row), index(row), {BusyRole});
        }
    }
}

int PurchaseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_purchases.size());
}

QVariant PurchaseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_purchases.size()) {
        return {};
    }
    const PurchaseRecord &purchase = m_purchases.at(index.row());
    switch (role) {
    case PurchaseIdRole:
        return purchase.id;
    case CourseTitleRole:
        return purchase.courseTitle;
    case StatusLabelRole:
        return purchase.statusLabel();
    case StatusColorRole:
        return PaymentTexts::statusColor(purchase.status);
    case InfoLineRole:
        return PaymentTexts::infoLine(purchase);
    case PaidLineRole:
        return PaymentTexts::showsPaidLine(purchase) ? PaymentTexts::paidLine(purchase) : QString();
    case DetailLinesRole:
        return PaymentTexts::detailLines(purchase);
    case HasOverdueRole:
        return purchase.hasOverdue;
    case NoInstallmentsNoteRole:
        return PaymentTexts::noInstallmentsNote(purchase);
    case InstallmentsRole:
        // m_installments runs parallel to m_purchases, so the same row number finds the card's own
        // rows. The model stays owned by this list.
        return QVariant::fromValue(m_installments.at(index.row()));
    case InstallmentCountRole:
        return static_cast<int>(purchase.installments.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> PurchaseListModel::roleNames() const
{
    return {{PurchaseIdRole, "purchaseId"},
            {CourseTitleRole, "courseTitle"},
            {StatusLabelRole, "statusLabel"},
            {StatusColorRole, "statusColor"},
            {InfoLineRole, "infoLine"},
            {PaidLineRole, "paidLine"},
            {DetailLinesRole, "detailLines"},
            {HasOverdueRole, "hasOverdue"},
            {NoInstallmentsNoteRole, "noInstallmentsNote"},
            {InstallmentsRole, "installments"},
            {InstallmentCountRole, "installmentCount"}};
}

void PurchaseListModel::show(const QList<PurchaseRecord> &purchases)
{
    const auto id = [](const PurchaseRecord &p) { return p.id; };
    // Keeping the row models when the ids match lets each card decide for itself whether its
    // instalments update in place or reset.
    if (idsOf(purchases, id) == idsOf(m_purchases, id)) {
        // The same cards: refreshed in place, the rows' own models too.
        m_purchases = purchases;
        for (int row = 0; row < m_purchases.size(); ++row) {
            m_installments.at(row)->show(m_purchases.at(row));
        }
        if (!m_purchases.isEmpty()) {
            emit dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    // The old row models are set aside rather than deleted here, since the view still holds its
    // cards until the reset ends.
    const QList<InstallmentListModel *> old = std::exchange(m_installments, {});
    m_purchases = purchases;
    for (const PurchaseRecord &purchase : m_purchases) {
        auto *rows = new InstallmentListModel(this);
        rows->show(purchase);
        // A new row model starts with nothing running. Without this, a card rebuilt during a
        // request would show its instalment as idle.
        rows->setRunning(m_running);
        m_installments << rows;
    }
    endResetModel();
    // The old cards' delegates may still read their rows until they are destroyed.
    for (InstallmentListModel *rows : old) {
        rows->deleteLater();
    }
}

void PurchaseListModel::setRunning(const QSet<qint64> &running)
{
    // Kept as well as passed on, because show() needs it for the row models it creates later.
    m_running = running;
    for (InstallmentListModel *rows : std::as_const(m_installments)) {
        rows->setRunning(running);
    }
}

PaymentsViewModel::PaymentsViewModel(AppContainer &container, PageResources &resources, InstallmentPolling polling,
                                     QObject *parent)
    : QObject(parent), m_container(container), m_resources(&resources), m_polling(polling)
{
    connect(&resources, &PageResources::myPurchasesInvalidated, this, &PaymentsViewModel::myPurchasesInvalidated);
    // Every visit loads fresh purchases, once the page has been built; until then it is loading.
    m_load.startOver();
    // Runs on the next turn of the event loop; with this as context, the call is dropped if the
    // page is destroyed first.
    QTimer::singleShot(0, this, [this] { reload(); });
}

QString PaymentsViewModel::shebaName() const
{
    // Empty until the payment methods have arrived. The name is trimmed here, while shebaNumber
    // returns its value as received.
    return m_paymentMethods ? m_paymentMethods->shebaName.trimmed() : QString();
}

QString PaymentsViewModel::shebaNumber() const
{
    return m_paymentMethods ? m_paymentMethods->sheba : QString();
}

void PaymentsViewModel::setActionError(std::optional<QString> error)
{
    // An empty optional clears the message. changed() is emitted either way, so callers can set
    // other state first and have it announced together.
    m_actionError = std::move(error);
    emit changed();
}

void PaymentsViewModel::reload()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine, while
    // captures would die with the lambda when reload() returns.
    auto run = [](QPointer<PaymentsViewModel> self) -> QCoro::Task<void> {
        try {
            co_await self->refreshTask();
        } catch (...) {
            // Shown in place of the list before there is one, above the list afterwards.
            if (self && self->hasList()) {
                self->setActionError(ApiMessages::messageFrom(std::current_exception()));
            }
        }
    };
    run(this);
}

QCoro::Task<void> PaymentsViewModel::refreshTask()
{
    QPointer<PaymentsViewModel> self(this);
    if (m_resources) {
        // Other pages that keep the list follow; this page fetches below rather than twice.
        const QScopedValueRollback<bool> ours(m_invalidatingOurselves, true);
        m_resources->invalidateMyPurchases();
    }
    // Throws when the list fails, and the payment methods are then not asked for.
    co_await reloadList();
    if (!self) {
        co_return;
    }
    // A failure here is logged and not passed on: the list has already arrived, and the methods
    // known from an earlier fetch stay in use.
    try {
        PublicPaymentMethods methods = co_await m_container.repository().paymentMethods();
        if (!self) {
            co_return;
        }
        m_paymentMethods = std::move(methods);
        emit changed();
    } catch (const std::exception &e) {
        qCInfo(lcPayments) << "payment methods unavailable:" << e.what();
    }
}

void PaymentsViewModel::myPurchasesInvalidated()
{
    if (m_invalidatingOurselves) {
        return;
    }
    runDetached(reloadList(), lcPayments(), "purchases reload");
}

QCoro::Task<void> PaymentsViewModel::reloadList()
{
    QPointer<PaymentsViewModel> self(this);
    // A count and not a flag, because fetches can overlap: with two under way, the end of one
    // leaves 1 and the page still reads as refreshing.
    ++m_refreshing;
    // The failure itself goes on to the caller, which words it for an action.
    std::exception_ptr failure;
    // Wraps the request so that its exception is noted for this function and still thrown on to
    // m_load, which has to learn of the failure too.
    auto purchases = [](QCoro::Task<QList<PurchaseRecord>> answer,
                        std::exception_ptr &thrown) -> QCoro::Task<QList<PurchaseRecord>> {
        try {
            co_return co_await std::move(answer);
        } catch (...) {
            thrown = std::current_exception();
            throw;
        }
    };
    // The loading state is asked for only before the first list; later fetches run behind the
    // cards, which stay shown if the fetch fails.
    co_await m_load.fetch(*this, purchases(m_container.repository().myPurchases(), failure),
                          [this](const QList<PurchaseRecord> &list) {
                              m_model.show(list);
                              if (m_resources) {
                                  m_resources->agenda().offerPurchases(list);
                              }
                          },
                          {.showLoading = !hasList(), .keepShownOnFailure = true});
    if (!self) {
        co_return;
    }
    --m_refreshing;
    emit changed();
    // Thrown last, so that a failed fetch also lowers the count and announces it.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The pointer leads into the model's own list and is good only until the next show(). Callers read
// it before their first co_await and must not keep it across one.
const PurchaseInstallment *PaymentsViewModel::installmentById(qint64 installmentId) const
{
    for (const PurchaseRecord &purchase : m_model.purchases()) {
        for (const PurchaseInstallment &installment : purchase.installments) {
            if (installment.id == installmentId) {
                return &installment;
            }
        }
    }
    return nullptr;
}

bool PaymentsViewModel::beginAction(qint64 installmentId)
{
    if (m_running.contains(installmentId)) {
        return false;
    }
    m_running.insert(installmentId);
    m_model.setRunning(m_running);
    // The latest action takes the mark, while m_running holds each instalment with a request under
    // way.
    m_busyInstallment = installmentId;
    m_actionError.reset();
    emit changed();
    return true;
}

void PaymentsViewModel::endAction(qint64 installmentId)
{
    m_running.remove(installmentId);
    m_model.setRunning(m_running);
    // The mark stays on a later action that took it meanwhile.
    if (m_busyInstallment == installmentId) {
        m_busyInstallment.reset();
    }
    emit changed();
}

void PaymentsViewModel::payInstallmentGateway(qint64 installmentId)
{
    runDetached(payInstallmentGatewayTask(installmentId), lcPayments(), "instalment gateway payment");
}

QCoro::Task<void> PaymentsViewModel::payInstallmentGatewayTask(qint64 installmentId)
{
    const PurchaseInstallment *installment = installmentById(installmentId);
    // beginAction stands last because it changes state: a refusal by an earlier test leaves
    // nothing marked, and a true result must be matched by endAction.
    if (installment == nullptr || !installment->canPay || !gatewayEnabled() || !beginAction(installmentId)) {
        co_return;
    }
    QPointer<PaymentsViewModel> self(this);
    try {
        const PurchaseStart start = co_await m_container.repository().payInstallment(installmentId);
        if (!self) {
            co_return;
        }
        // There is nothing to pay at the gateway, so the browser is not opened and the refreshed
        // list shows the result. If that refresh throws, the catch below reports it and the end of
        // the task unmarks the instalment.
        if (start.skippedPayment) {
            co_await refreshTask();
            if (self) {
                endAction(installmentId);
            }
            co_return;
        }
        if (!start.paymentUrl.isEmpty()) {
            if (!m_resources) {
                endAction(installmentId);
                co_return;
            }
            // Passes two callbacks: the first asks whether the payment went through, the second
            // raises m_waitingForGateway, which applicationBecameActive relies on.
            const GatewayOutcome outcome = co_await payThroughGateway(
                *this, m_resources->webOpener(), start.paymentUrl, m_polling,
                [this, purchaseId = start.purchaseId, installmentId] {
                    return askInstallmentPaid(purchaseId, installmentId);
                },
                [this] {
                    m_waitingForGateway = true;
                    emit changed();
                });
            // self is tested first, as the page may have gone during the wait; no member may be
            // touched then.
            if (!self || outcome.verdict == GatewayOutcome::Gone) {
                co_return;
            }
            if (outcome.verdict == GatewayOutcome::NotOpened) {
                // Nothing was opened: no result to wait for.
                setActionError(outcome.refusal);
                endAction(installmentId);
                co_return;
            }
        }
        // Reached for the remaining verdicts and for an answer with no payment address. The fresh
        // list, not the verdict, tells the student how it ended.
        co_await refreshTask();
        if (!self) {
            co_return;
        }
        m_waitingForGateway = false;
        emit changed();
    } catch (...) {
        if (!self) {
            co_return;
        }
        // Lowered before setActionError, whose changed() then announces both.
        m_waitingForGateway = false;
        setActionError(ApiMessages::messageFrom(std::current_exception()));
    }
    if (self) {
        endAction(installmentId);
    }
}

QCoro::Task<PaymentStatus> PaymentsViewModel::askInstallmentPaid(qint64 purchaseId, qint64 installmentId)
{
    QPointer<PaymentsViewModel> self(this);
    try {
        // Asks the repository directly instead of through reloadList, so the cards and the
        // refreshing state stay untouched between attempts.
        const QList<PurchaseRecord> purchases = co_await m_container.repository().myPurchases();
        if (!self) {
            co_return PaymentStatus::Pending;
        }
        // The verdict reaches the reminders too, while the student is still in the browser.
        if (m_resources) {
            m_resources->agenda().offerPurchases(purchases);
        }
        for (const PurchaseRecord &purchase : purchases) {
            if (purchase.id != purchaseId) {
                continue;
            }
            // A paid purchase settles the question for its instalments. Otherwise the instalment
            // itself must read paid: when asking about 40, a paid 41 in the same purchase does not
            // count.
            if (paymentStatusFromWire(purchase.status) == PaymentStatus::Paid) {
                co_return PaymentStatus::Paid;
            }
            for (const PurchaseInstallment &installment : purchase.installments) {
                if (installment.id == installmentId
                    && paymentStatusFromWire(installment.status) == PaymentStatus::Paid) {
                    co_return PaymentStatus::Paid;
                }
            }
        }
    } catch (const std::exception &e) {
        // The next attempt asks again.
        qCInfo(lcPayments) << "instalment status unavailable:" << e.what();
    }
    // Covers not yet paid, not found, a failed status and a failed request alike; the only final
    // answer given here is Paid.
    co_return PaymentStatus::Pending;
}

void PaymentsViewModel::payInstallmentSheba(qint64 installmentId, const QString &details)
{
    runDetached(payInstallmentShebaTask(installmentId, details), lcPayments(), "instalment transfer report");
}

// details is taken by value so that the coroutine has its own copy after the caller's string is
// gone.
QCoro::Task<void> PaymentsViewModel::payInstallmentShebaTask(qint64 installmentId, QString details)
{
    const PurchaseInstallment *installment = installmentById(installmentId);
    // m_running is tested here already, so that a second press during a request does not put a
    // "too short" message over it. Marking waits until the text has passed.
    if (installment == nullptr || !installment->canPay || m_running.contains(installmentId)) {
        co_return;
    }
    const QString trimmed = details.trimmed();
    // Counted after trimming: "  ab " has 2 characters and is refused, "abc" has 3 and passes. The
    // trimmed text is also what gets sent.
    if (trimmed.size() < PaymentTexts::kMinShebaDetails) {
        setActionError(PaymentTexts::shebaDetailsTooShort());
        co_return;
    }
    if (!beginAction(installmentId)) {
        co_return;
    }
    QPointer<PaymentsViewModel> self(this);
    try {
        co_await m_container.repository().submitShebaInstallmentInfo(installmentId, trimmed);
        if (!self) {
            co_return;
        }
        co_await refreshTask();
    } catch (...) {
        // Catches a failure of the report and of the refresh after it, so a message here does not
        // prove that the report was refused.
        if (self) {
            setActionError(ApiMessages::messageFrom(std::current_exception()));
        }
    }
    if (self) {
        endAction(installmentId);
    }
}

void PaymentsViewModel::extendInstallment(qint64 installmentId)
{
    runDetached(extendInstallmentTask(installmentId), lcPayments(), "instalment extension");
}

QCoro::Task<void> PaymentsViewModel::extendInstallmentTask(qint64 installmentId)
{
    const PurchaseInstallment *installment = installmentById(installmentId);
    // Depends on canExtend alone, not on canPay or on the payment methods offered.
    if (installment == nullptr || !installment->canExtend || !beginAction(installmentId)) {
        co_return;
    }
    QPointer<PaymentsViewModel> self(this);
    try {
        co_await m_container.repository().extendInstallment(installmentId);
        if (!self) {
            co_return;
        }
        // Awaited before endAction, so the row stays busy until the new list has replaced the old
        // due date and permissions, or the fetch has failed.
        co_await refreshTask();
    } catch (...) {
        if (self) {
            setActionError(ApiMessages::messageFrom(std::current_exception()));
        }
    }
    if (self) {
        endAction(installmentId);
    }
}

void PaymentsViewModel::applicationBecameActive()
{
    // Returning to the window matters only while a gateway result is awaited; other returns cause
    // no fetch.
    if (!m_waitingForGateway) {
        return;
    }
    QTimer::singleShot(0, this, [this] { runDetached(resumeRefresh(), lcPayments(), "resume refresh"); });
}

QCoro::Task<void> PaymentsViewModel::resumeRefresh()
{
    QPointer<PaymentsViewModel> self(this);
    try {
        co_await refreshTask();
    } catch (...) {
        if (self) {
            setActionError(ApiMessages::messageFrom(std::current_exception()));
        }
    }
    // Done after a failed refresh too, so later returns to the window fetch nothing until another
    // gateway payment raises the flag.
    if (self) {
        // The gateway's own polling keeps the row's spinner until it ends.
        m_waitingForGateway = false;
        emit changed();
    }
}

} // namespace lms
