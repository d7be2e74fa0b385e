#pragma once

#include "AppExport.h"
#include "payments/PaymentStatus.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace lms {

// The course page's status line about its own purchase.
struct CheckoutNotice {
    PaymentStatus status = PaymentStatus::Pending;
    // The gateway's page is open in the browser and its verdict is awaited.
    bool awaitingGateway = false;
    // The server's own sentence about a reservation, shown as it came.
    QString serverMessage;

    static CheckoutNotice of(PaymentStatus status)
    {
        CheckoutNotice notice;
        notice.status = status;
        return notice;
    }
    static CheckoutNotice gatewayOpen()
    {
        CheckoutNotice notice;
        notice.awaitingGateway = true;
        return notice;
    }
    static CheckoutNotice fromServer(QString message)
    {
        CheckoutNotice notice;
        notice.serverMessage = std::move(message);
        return notice;
    }
};

} // namespace lms

namespace lms::CheckoutTexts {

// `amount` in `parts` instalments: equal whole parts with the remainder on the last, so they
// always add up to the amount. One part for a single payment.
LMS_APP_EXPORT QList<qint64> splitAmounts(qint64 amount, qint64 parts);
// The plan that is actually chosen: four instalments only where the course allows them.
LMS_APP_EXPORT qint64 effectivePlan(qint64 months, bool allowFour);
// The gateway button: `label` for a single payment, else the first instalment's amount.
LMS_APP_EXPORT QString buyLabel(const QString &label, qint64 amount, qint64 months);
// The plan tile's name: "یکجا", "2 قسط" …
LMS_APP_EXPORT QString planTileLabel(qint64 months);
// The tile's second line: the whole amount, or one instalment per month.
LMS_APP_EXPORT QString planTileAmount(qint64 amount, qint64 months);
// The schedule panel's heading for instalments.
LMS_APP_EXPORT QString scheduleHeading(qint64 months);
// "الان" for the first instalment, then the month it falls in.
LMS_APP_EXPORT QString scheduleDueLabel(qint64 position);
// What a bank transfer pays now: the reserved amount, else one instalment or the whole amount.
LMS_APP_EXPORT qint64 transferAmount(std::optional<qint64> reserved, qint64 payable, qint64 months);
LMS_APP_EXPORT QString transferAmountLine(qint64 amount, qint64 months);
LMS_APP_EXPORT QString transferExplanation(qint64 months);
// The status line and its colour's name: "paid", "failed" or "pending".
LMS_APP_EXPORT QString noticeText(const CheckoutNotice &notice);
LMS_APP_EXPORT QString noticeTone(const CheckoutNotice &notice);

} // namespace lms::CheckoutTexts
