/*
 * Declares the state and actions that QML binds to while a user pays for a course. Each property
 * reports through the one signal changed(), so a single emission makes QML read all of them again.
 * Optional transfer values reach QML as plain strings, with an empty string for "not set". The
 * actions come in pairs: a void invokable for QML and a coroutine that C++ code can await. The
 * page and the repository are held as plain references, so both must outlive the model, while
 * PageResources may disappear earlier and is held through a QPointer.
 */
#pragma once

#include "AppExport.h"
#include "payments/GatewayPayment.h"
#include "records/PurchaseRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace lms {

// Forward declarations are enough for the references and the QPointer below; a source file that
// uses these objects has to include their full headers.
class CourseDetailViewModel;
class LmsRepository;
class PageResources;

// One choice of the plan picker: a single payment or a number of monthly instalments.
struct PlanOption {
    Q_GADGET
    QML_VALUE_TYPE(planOption)
    Q_PROPERTY(int months MEMBER months)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    // Q_GADGET leaves the access level private, so the public: above it is needed for C++ code to
    // reach these fields. The default of 1 month means a single payment, in line with the months
    // <= 1 tests in CheckoutTexts.
    int months = 1;
    QString label;
    QString amount;
    QString accessibleName;
    bool selected = false;
    // Compares field by field, so two options are equal only if the selection mark matches too.
    bool operator==(const PlanOption &) const = default;
};

// One row of the instalment schedule.
struct ScheduleRow {
    Q_GADGET
    QML_VALUE_TYPE(scheduleRow)
    Q_PROPERTY(QString position MEMBER position)
    Q_PROPERTY(QString due MEMBER due)
    Q_PROPERTY(QString amount MEMBER amount)

public:
    QString position;
    QString due;
    QString amount;
    bool operator==(const ScheduleRow &) const = default;
};

// The checkout of a course not owned yet: coupon, plan, gateway payment and bank transfer. It
// belongs to its course page, whose busy flag, action error and status line it shares, and
// which it hands over to once the server reports the course paid.
class LMS_APP_EXPORT CheckoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a course page")

    Q_PROPERTY(QString couponText READ couponText WRITE setCouponText NOTIFY changed)
    Q_PROPERTY(QString quoteMessage READ quoteMessage NOTIFY changed)
    Q_PROPERTY(int planMonths READ planMonths NOTIFY changed)
    Q_PROPERTY(QVariantList planOptions READ planOptionValues NOTIFY changed)
    Q_PROPERTY(QString scheduleHeading READ scheduleHeading NOTIFY changed)
    Q_PROPERTY(QVariantList schedule READ scheduleValues NOTIFY changed)
    Q_PROPERTY(QString payableAmount READ payableAmountText NOTIFY changed)
    Q_PROPERTY(bool gatewayEnabled READ gatewayEnabled NOTIFY changed)
    Q_PROPERTY(bool transferEnabled READ transferEnabled NOTIFY changed)
    Q_PROPERTY(QString gatewayLabel READ gatewayLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool transferPanelOpen READ transferPanelOpen NOTIFY changed)
    Q_PROPERTY(QString transferStatus READ transferStatus NOTIFY changed)
    Q_PROPERTY(QString transferAccountNumber READ transferAccountNumber NOTIFY changed)
    Q_PROPERTY(QString transferAccountHolder READ transferAccountHolder NOTIFY changed)
    Q_PROPERTY(QString transferAmountLine READ transferAmountLine NOTIFY changed)
    Q_PROPERTY(QString transferExplanation READ transferExplanation NOTIFY changed)
    Q_PROPERTY(QString transferDetails READ transferDetails WRITE setTransferDetails NOTIFY changed)
    Q_PROPERTY(QString transferMessage READ transferMessage NOTIFY changed)

public:
    // Stores references to the page and the repository, so neither may be destroyed while a task
    // of this model can still resume.
    CheckoutModel(CourseDetailViewModel &page, LmsRepository &repository, PageResources &resources);

    [[nodiscard]] QString couponText() const { return m_couponText; }
    void setCouponText(const QString &text);
    [[nodiscard]] QString quoteMessage() const;
    // Hands out the stored number without passing it through CheckoutTexts::effectivePlan; the
    // cast only narrows it to the int that the property declares.
    [[nodiscard]] int planMonths() const { return static_cast<int>(m_planMonths); }
    [[nodiscard]] bool allowFour() const;
    [[nodiscard]] QList<PlanOption> planOptions() const;
    [[nodiscard]] QString scheduleHeading() const;
    [[nodiscard]] QList<ScheduleRow> schedule() const;
    // The same lists as QML reads them: each entry a planOption or scheduleRow value.
    [[nodiscard]] QVariantList planOptionValues() const;
    [[nodiscard]] QVariantList scheduleValues() const;
    [[nodiscard]] qint64 payableAmount() const;
    [[nodiscard]] QString payableAmountText() const;
    [[nodiscard]] bool gatewayEnabled() const;
    [[nodiscard]] bool transferEnabled() const;
    [[nodiscard]] QString gatewayLabel() const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] bool transferPanelOpen() const { return m_transferPanelOpen; }
    [[nodiscard]] QString transferStatus() const { return m_transferStatus.value_or(QString()); }
    // Stays an optional because it is for C++ callers and not a property: they can tell "nothing
    // reserved" from an id, which the string getters around it cannot express.
    [[nodiscard]] std::optional<qint64> transferPurchaseId() const { return m_transferPurchaseId; }
    [[nodiscard]] QString transferAccountNumber() const { return m_transferAccountNumber.value_or(QString()); }
    [[nodiscard]] QString transferAccountHolder() const
    {
        // An unset holder becomes an empty string first, so trimming works in both cases. The
        // account number above is passed on untrimmed.
        return m_transferAccountHolder.value_or(QString()).trimmed();
    }
    [[nodiscard]] QString transferAmountLine() const;
    [[nodiscard]] QString transferExplanation() const;
    [[nodiscard]] QString transferDetails() const { return m_transferDetails; }
    void setTransferDetails(const QString &text);
    [[nodiscard]] QString transferMessage() const { return m_transferMessage.value_or(QString()); }

    Q_INVOKABLE void applyCoupon();
    Q_INVOKABLE void choosePlan(int months);
    Q_INVOKABLE void startGatewayPayment();
    // The transfer pay button: opens the panel, and reserves while nothing is reserved yet.
    Q_INVOKABLE void pressTransferButton();
    Q_INVOKABLE void openTransferPanel();
    Q_INVOKABLE void reserveTransfer();
    Q_INVOKABLE void submitTransferDetails();

    // These return a task, so a caller can wait for the end of the work, which the void invokables
    // above do not offer.
    QCoro::Task<void> applyCouponTask();
    QCoro::Task<void> startGatewayPaymentTask();
    QCoro::Task<void> reserveTransferTask();
    QCoro::Task<void> submitTransferDetailsTask();

    // Tests shorten the wait between status questions.
    void setPollStep(std::chrono::milliseconds step) { m_polling.firstWait = m_polling.laterWait = step; }

signals:
    // The notifier of every property here. A state change that does not emit it leaves the QML
    // bindings on their old values.
    void changed();

private:
    // Takes the id by value, so the coroutine keeps its own copy across suspensions.
    QCoro::Task<PaymentStatus> askPaymentStatus(qint64 purchaseId);

    CourseDetailViewModel &m_page;
    LmsRepository &m_repository;
    // Becomes null when the resources are destroyed, so test it before each use and again after a
    // co_await.
    QPointer<PageResources> m_resources;
    QString m_couponText;
    qint64 m_planMonths = 1;
    bool m_transferPanelOpen = false;
    std::optional<qint64> m_transferPurchaseId;
    std::optional<QString> m_transferAccountNumber;
    std::optional<QString> m_transferAccountHolder;
    std::optional<QString> m_transferStatus;
    // Unset differs from 0: CheckoutTexts::transferAmount returns a present value as it is, even
    // 0, and calculates an amount only for an empty optional.
    std::optional<qint64> m_transferAmount;
    std::optional<QString> m_transferMessage;
    QString m_transferDetails;
    // About 90 seconds of questions, one every 2 seconds.
    GatewayPolling m_polling{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), 45};
};

} // namespace lms
