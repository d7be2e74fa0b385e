#pragma once

#include "AppExport.h"
#include "payments/GatewayPayment.h"
#include "records/PurchaseRecords.h"
#include "resources/PageLoad.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace lms {

class AppContainer;
class PageResources;

// The instalment rows of one billing card, with every text they show.
class LMS_APP_EXPORT InstallmentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a billing card")

public:
    enum Role {
        InstallmentIdRole = Qt::UserRole + 1,
        TitleRole,
        StateWordRole,
        StateColorRole,
        OverdueRole,
        DueLineRole,
        PaidLineRole,
        AuthorityLineRole,
        ExtendedLineRole,
        CanPayRole,
        CanExtendRole,
        AwaitingReviewRole,
        GatewayLabelRole,
        ShebaLabelRole,
        GatewayAccessibleNameRole,
        ShebaAccessibleNameRole,
        ExtendAccessibleNameRole,
        BusyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The same instalments in the same order update their rows in place, so that the button
    // that has the keyboard focus keeps it across a refresh.
    void show(const PurchaseRecord &purchase);
    // The instalments whose request runs: their buttons are disabled.
    void setRunning(const QSet<qint64> &running);

private:
    PurchaseRecord m_purchase;
    QSet<qint64> m_running;
};

// One billing card per purchase, in the order the server sent them.
class LMS_APP_EXPORT PurchaseListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the payments page")

public:
    enum Role {
        PurchaseIdRole = Qt::UserRole + 1,
        CourseTitleRole,
        StatusLabelRole,
        StatusColorRole,
        InfoLineRole,
        PaidLineRole,
        DetailLinesRole,
        HasOverdueRole,
        NoInstallmentsNoteRole,
        InstallmentsRole,
        InstallmentCountRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(const QList<PurchaseRecord> &purchases);
    void setRunning(const QSet<qint64> &running);
    [[nodiscard]] const QList<PurchaseRecord> &purchases() const { return m_purchases; }
    [[nodiscard]] InstallmentListModel *installmentsAt(int row) const { return m_installments.value(row); }

private:
    QList<PurchaseRecord> m_purchases;
    QList<InstallmentListModel *> m_installments;
    QSet<qint64> m_running;
};

// How often a gateway payment of an instalment is checked: a short first wait, then a longer
// one between attempts, about 90 seconds in all.
using InstallmentPolling = GatewayPolling;
inline constexpr InstallmentPolling kInstallmentPolling{std::chrono::milliseconds(800), std::chrono::milliseconds(1500),
                                                        60};

// The payments page: every purchase of the student as a billing card, and its instalments paid
// by the gateway, reported as a bank transfer, or given the 5-day extension. The list follows
// `PageResources::myPurchasesInvalidated`; the shell calls `applicationBecameActive` when the
// student returns to the window (from the gateway's page in the browser).
class LMS_APP_EXPORT PaymentsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its payments page")

    Q_PROPERTY(lms::PurchaseListModel *purchases READ purchases CONSTANT)
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString actionError READ actionError NOTIFY changed)
    Q_PROPERTY(bool waitingForGateway READ waitingForGateway NOTIFY changed)
    // The instalment of the latest action still running, 0 when none (server ids start at 1).
    Q_PROPERTY(qint64 busyInstallmentId READ busyInstallmentId NOTIFY changed)
    Q_PROPERTY(bool gatewayEnabled READ gatewayEnabled NOTIFY changed)
    Q_PROPERTY(bool transferEnabled READ transferEnabled NOTIFY changed)
    Q_PROPERTY(QString shebaName READ shebaName NOTIFY changed)
    Q_PROPERTY(QString shebaNumber READ shebaNumber NOTIFY changed)

public:
    PaymentsViewModel(AppContainer &container, PageResources &resources,
                      InstallmentPolling polling = kInstallmentPolling, QObject *parent = nullptr);

    [[nodiscard]] PurchaseListModel *purchases() { return &m_model; }
    [[nodiscard]] const QList<PurchaseRecord> &purchaseList() const { return m_model.purchases(); }
    [[nodiscard]] bool hasList() const { return m_load.answered(); }
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    // Only before the first list: a failed refresh behind it is `actionError`.
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool empty() const { return m_load.empty(m_model.rowCount() == 0); }
    [[nodiscard]] bool refreshing() const { return m_refreshing > 0; }
    [[nodiscard]] QString actionError() const { return m_actionError.value_or(QString()); }
    [[nodiscard]] bool waitingForGateway() const { return m_waitingForGateway; }
    [[nodiscard]] qint64 busyInstallmentId() const { return m_busyInstallment.value_or(0); }
    [[nodiscard]] bool isRunning(qint64 installmentId) const { return m_running.contains(installmentId); }
    [[nodiscard]] const std::optional<PublicPaymentMethods> &paymentMethods() const { return m_paymentMethods; }
    [[nodiscard]] bool gatewayEnabled() const { return offeredMethods(m_paymentMethods).gateway; }
    [[nodiscard]] bool transferEnabled() const { return offeredMethods(m_paymentMethods).transfer; }
    [[nodiscard]] QString shebaName() const;
    [[nodiscard]] QString shebaNumber() const;

    // The refresh action, F5, the pull at the top of the list and the retry.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void payInstallmentGateway(qint64 installmentId);
    // `details` as the student confirmed them in the transfer dialog.
    Q_INVOKABLE void payInstallmentSheba(qint64 installmentId, const QString &details);
    Q_INVOKABLE void extendInstallment(qint64 installmentId);
    Q_INVOKABLE void applicationBecameActive();

    // Fetches the list again and then the payment methods; throws when the list fails.
    QCoro::Task<void> refreshTask();
    QCoro::Task<void> payInstallmentGatewayTask(qint64 installmentId);
    QCoro::Task<void> payInstallmentShebaTask(qint64 installmentId, QString details);
    QCoro::Task<void> extendInstallmentTask(qint64 installmentId);
    QCoro::Task<void> resumeRefresh();

signals:
    void changed();

private:
    void myPurchasesInvalidated();
    QCoro::Task<void> reloadList();
    // Paid once the instalment, or its whole purchase, reads paid; a failed question is asked again.
    QCoro::Task<PaymentStatus> askInstallmentPaid(qint64 purchaseId, qint64 installmentId);
    [[nodiscard]] const PurchaseInstallment *installmentById(qint64 installmentId) const;
    // Marks the instalment busy; false when a request of its own already runs, so a second
    // press (double click, key repeat) never sends a second payment.
    bool beginAction(qint64 installmentId);
    void endAction(qint64 installmentId);
    void setActionError(std::optional<QString> error);

    AppContainer &m_container;
    QPointer<PageResources> m_resources;
    InstallmentPolling m_polling;
    PurchaseListModel m_model;
    // A later fetch started meanwhile has the newer list; an earlier answer is dropped.
    PageLoad m_load{[this] { emit changed(); }};
    std::optional<QString> m_actionError;
    std::optional<qint64> m_busyInstallment;
    QSet<qint64> m_running;
    std::optional<PublicPaymentMethods> m_paymentMethods;
    bool m_waitingForGateway = false;
    bool m_invalidatingOurselves = false;
    int m_refreshing = 0;
};

} // namespace lms
