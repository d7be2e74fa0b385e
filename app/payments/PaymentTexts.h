#pragma once

#include "AppExport.h"
#include "records/PurchaseRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The texts and colours the payments page derives from purchases and their instalments.
// Amounts and numbers are in ASCII digits, like every number the window shows.
namespace PaymentTexts {

// The page's fixed sentences.
LMS_APP_EXPORT QString loadingText();
LMS_APP_EXPORT QString emptyText();
LMS_APP_EXPORT QString waitingForGatewayText();
LMS_APP_EXPORT QString introText();
LMS_APP_EXPORT QString overdueWarning();
LMS_APP_EXPORT QString noMethodText();
LMS_APP_EXPORT QString awaitingReviewNote();
LMS_APP_EXPORT QString shebaExplanation();
LMS_APP_EXPORT QString shebaDetailsLabel();
LMS_APP_EXPORT QString refreshLabel();
LMS_APP_EXPORT QString refreshAccessibleName();
// Transfer details shorter than this after trimming are refused before anything is sent.
constexpr qsizetype kMinShebaDetails = 3;
LMS_APP_EXPORT QString shebaDetailsTooShort();

// "1,500,000 تومان"
LMS_APP_EXPORT QString toman(qint64 amount);

// The source word of the info line: gift, manual, coupon, bank transfer, else gateway.
LMS_APP_EXPORT QString sourceLabel(const QString &source);
// "#RRGGBB" of the status pill: paid green, failed red, anything else amber.
LMS_APP_EXPORT QString statusColor(const QString &status);
// Total amount, plan, source and the coupon when there is one, joined with " · ".
LMS_APP_EXPORT QString infoLine(const PurchaseRecord &purchase);
// The paid and remaining line belongs to plans of 2 or more months, or more than 3 instalments.
LMS_APP_EXPORT bool showsPaidLine(const PurchaseRecord &purchase);
LMS_APP_EXPORT QString paidLine(const PurchaseRecord &purchase);
// Purchase date, last payment and gateway references, present only when a payment or a
// reference exists; each line only when its value is there.
LMS_APP_EXPORT QStringList detailLines(const PurchaseRecord &purchase);
// The note of a plan bought in instalments that the server recorded as one payment; empty otherwise.
LMS_APP_EXPORT QString noInstallmentsNote(const PurchaseRecord &purchase);

// "قسط 2 · 1,200,000 تومان": the row's heading and the transfer dialog's title.
LMS_APP_EXPORT QString installmentTitle(const PurchaseInstallment &installment);
// Paid, failed, transfer under review, overdue, else waiting; and its colour.
LMS_APP_EXPORT QString installmentStateWord(const PurchaseInstallment &installment);
LMS_APP_EXPORT QString installmentStateColor(const PurchaseInstallment &installment);
// Empty when the instalment has no due date.
LMS_APP_EXPORT QString dueLine(const PurchaseInstallment &installment);
// Empty when the instalment was not paid.
LMS_APP_EXPORT QString installmentPaidLine(const PurchaseInstallment &installment);
// The gateway reference of a paid instalment; empty otherwise.
LMS_APP_EXPORT QString installmentAuthorityLine(const PurchaseInstallment &installment);
// Empty when the extension was not used.
LMS_APP_EXPORT QString extendedLine(const PurchaseInstallment &installment);
// A transfer for this instalment (or the purchase's reservation) waits for the administrator.
LMS_APP_EXPORT bool awaitingReview(const PurchaseRecord &purchase, const PurchaseInstallment &installment);

// Button labels and the names screen readers speak, which carry the instalment and the course
// so that the buttons of different instalments differ.
LMS_APP_EXPORT QString gatewayButtonLabel(const PurchaseInstallment &installment);
LMS_APP_EXPORT QString shebaButtonLabel(const PurchaseInstallment &installment);
LMS_APP_EXPORT QString extendButtonLabel();
LMS_APP_EXPORT QString gatewayAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment);
LMS_APP_EXPORT QString shebaAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment);
LMS_APP_EXPORT QString extendAccessibleName(const PurchaseRecord &purchase, const PurchaseInstallment &installment);

} // namespace PaymentTexts

// The payments page's fixed sentences for its QML.
class LMS_APP_EXPORT PaymentTextQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PaymentText)
    QML_SINGLETON

    Q_PROPERTY(QString loading READ loading CONSTANT)
    Q_PROPERTY(QString empty READ empty CONSTANT)
    Q_PROPERTY(QString waitingForGateway READ waitingForGateway CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString overdueWarning READ overdueWarning CONSTANT)
    Q_PROPERTY(QString noMethod READ noMethod CONSTANT)
    Q_PROPERTY(QString awaitingReviewNote READ awaitingReviewNote CONSTANT)
    Q_PROPERTY(QString shebaExplanation READ shebaExplanation CONSTANT)
    Q_PROPERTY(QString shebaDetailsLabel READ shebaDetailsLabel CONSTANT)
    Q_PROPERTY(QString extendLabel READ extendLabel CONSTANT)
    Q_PROPERTY(QString refresh READ refresh CONSTANT)
    Q_PROPERTY(QString refreshAccessibleName READ refreshAccessibleName CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString loading() { return PaymentTexts::loadingText(); }
    [[nodiscard]] static QString empty() { return PaymentTexts::emptyText(); }
    [[nodiscard]] static QString waitingForGateway() { return PaymentTexts::waitingForGatewayText(); }
    [[nodiscard]] static QString intro() { return PaymentTexts::introText(); }
    [[nodiscard]] static QString overdueWarning() { return PaymentTexts::overdueWarning(); }
    [[nodiscard]] static QString noMethod() { return PaymentTexts::noMethodText(); }
    [[nodiscard]] static QString awaitingReviewNote() { return PaymentTexts::awaitingReviewNote(); }
    [[nodiscard]] static QString shebaExplanation() { return PaymentTexts::shebaExplanation(); }
    [[nodiscard]] static QString shebaDetailsLabel() { return PaymentTexts::shebaDetailsLabel(); }
    [[nodiscard]] static QString extendLabel() { return PaymentTexts::extendButtonLabel(); }
    [[nodiscard]] static QString refresh() { return PaymentTexts::refreshLabel(); }
    [[nodiscard]] static QString refreshAccessibleName() { return PaymentTexts::refreshAccessibleName(); }
};

} // namespace lms
