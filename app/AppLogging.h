#pragma once

#include <QLoggingCategory>

// One logging category for each feature folder of the application, named "lms.<folder>":
// QT_LOGGING_RULES="lms.payments.debug=true" turns on one feature's messages.

// The start-up sequence, the view-model factory and the window brought to the front.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// The platform services: browser, display keep-awake, file picker.
Q_DECLARE_LOGGING_CATEGORY(lcServices)
// The window probe of development runs.
Q_DECLARE_LOGGING_CATEGORY(lcProbe)
Q_DECLARE_LOGGING_CATEGORY(lcBookmarks)
Q_DECLARE_LOGGING_CATEGORY(lcCallBooking)
Q_DECLARE_LOGGING_CATEGORY(lcCheckout)
Q_DECLARE_LOGGING_CATEGORY(lcCourse)
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
Q_DECLARE_LOGGING_CATEGORY(lcMeetings)
Q_DECLARE_LOGGING_CATEGORY(lcNotes)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcPayments)
Q_DECLARE_LOGGING_CATEGORY(lcPdf)
// The run-long lists and the agenda.
Q_DECLARE_LOGGING_CATEGORY(lcResources)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcStats)
// Tickets, contact and voice clips.
Q_DECLARE_LOGGING_CATEGORY(lcSupport)
