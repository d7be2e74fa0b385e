#pragma once

#include "AppExport.h"

#include <QString>

namespace lms::NoticeTexts {

// A course, ticket or meeting name from the server as a notification may carry it: control and
// direction characters and line breaks removed, blanks squeezed, at most 60 characters.
LMS_APP_EXPORT QString name(const QString &serverText);

LMS_APP_EXPORT QString supportReplyHeading();
LMS_APP_EXPORT QString supportReply(const QString &ticketSubject);

LMS_APP_EXPORT QString meetingHeading();
// `minutes` until the start, at least 1; `courseTitle` may be empty.
LMS_APP_EXPORT QString meetingSoon(const QString &meetingTitle, const QString &courseTitle, qint64 minutes);
LMS_APP_EXPORT QString meetingStarted(const QString &meetingTitle, const QString &courseTitle);

LMS_APP_EXPORT QString installmentDueHeading();
// `daysLeft` 0 (today), 1 (tomorrow) or more.
LMS_APP_EXPORT QString installmentDue(qint64 sequence, const QString &courseTitle, qint64 daysLeft);
LMS_APP_EXPORT QString installmentOverdueHeading();
LMS_APP_EXPORT QString installmentOverdue(qint64 sequence, const QString &courseTitle);

LMS_APP_EXPORT QString paymentHeading();
LMS_APP_EXPORT QString coursePaid(const QString &courseTitle);
LMS_APP_EXPORT QString coursePaymentFailed(const QString &courseTitle);
LMS_APP_EXPORT QString transferAccepted(const QString &courseTitle);
LMS_APP_EXPORT QString installmentPaid(qint64 sequence, const QString &courseTitle);

// What is shown in place of any of them while the idle lock holds: nothing of its content.
LMS_APP_EXPORT QString lockedHeading();
LMS_APP_EXPORT QString lockedSentence();

} // namespace lms::NoticeTexts
