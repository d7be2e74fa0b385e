#pragma once

#include "AppExport.h"

#include <QList>
#include <QString>

#include <optional>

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

} // namespace lms::CheckoutTexts
