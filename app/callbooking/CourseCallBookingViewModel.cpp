/*
 * Loads the student's call booking for one course, offers the free slots by day and books the
 * chosen one. openPicker loads the slots and emits pickerRequested with the grouped days; the view
 * answers through book, which sends the slot text and then reloads the booking. Failures of the
 * slot and booking requests reach the view as snack messages, while the booking's own load reports
 * through the shared page load state.
 */
#include "callbooking/CourseCallBookingViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "course/CourseTexts.h"
#include "formats/JalaliFormat.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"

namespace lms {

namespace {

const QString kNoSlots = QStringLiteral("برای این روز ساعت آزادی ثبت نشده است.");
constexpr int kSnackMs = 4000;

} // namespace

CourseCallBookingViewModel::CourseCallBookingViewModel(AppContainer &container, qint64 courseId, QObject *parent)
    : QObject(parent), m_container(container), m_courseId(courseId)
{
    reload();
}

QString CourseCallBookingViewModel::bookedLabel() const
{
    return m_booking ? JalaliFormat::fromIso(m_booking->startsAt) : QString();
}

void CourseCallBookingViewModel::reload()
{
    runDetached(reloadTask(), lcCallBooking(), "call bookings");
}

QCoro::Task<void> CourseCallBookingViewModel::reloadTask()
{
    co_await m_load.fetch(*this, m_container.repository().myCourseCallBookings(m_courseId),
                          [this](const QList<CallBooking> &bookings) {
                              // The old booking is cleared first, so an answer without a scheduled
                              // entry leaves the page unbooked. With several scheduled entries the
                              // first in the answer's order wins.
                              m_booking.reset();
                              for (const CallBooking &booking : bookings) {
                                  if (booking.status == QLatin1String("scheduled")) {
                                      m_booking = booking;
                                      break;
                                  }
                              }
                          });
}

// Keeps the full slot text beside its short label, because the text is what book sends back. A day
// with three slots gets count 3 and a label ending in " · 3".
QVariantList CourseCallBookingViewModel::pickerDays(const QStringList &slotTexts)
{
    QVariantList days;
    for (const auto &[key, slotList] : CourseTexts::groupSlotsByDay(slotTexts)) {
        QVariantList entries;
        for (const QString &slot : slotList) {
            entries.append(
                QVariantMap{{QStringLiteral("text"), slot}, {QStringLiteral("label"), CourseTexts::timeOnly(slot)}});
        }
        const QDateTime midnight(QDate::fromString(key, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        days.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("label"),
             JalaliFormat::day(midnight) + QStringLiteral(" · ") + QString::number(slotList.size())},
            {QStringLiteral("count"), slotList.size()},
            {QStringLiteral("slots"), entries},
        });
    }
    return days;
}

void CourseCallBookingViewModel::openPicker()
{
    // The lambda captures nothing and takes the pointer as a parameter: parameters live in the
    // coroutine frame, whereas captures would die with the closure when openPicker returns.
    auto run = [](QPointer<CourseCallBookingViewModel> self) -> QCoro::Task<void> {
        try {
            const QVariantList days = co_await self->loadSlotsTask();
            // An empty list needs no handling here, as loadSlotsTask has already shown a message
            // unless the object is gone.
            if (self && !days.isEmpty()) {
                emit self->pickerRequested(days);
            }
        } catch (const std::exception &e) {
            qCWarning(lcCallBooking) << "slots ended abnormally:" << e.what();
        }
    };
    run(this);
}

QCoro::Task<QVariantList> CourseCallBookingViewModel::loadSlotsTask()
{
    QPointer<CourseCallBookingViewModel> self(this);
    m_loadingSlots = true;
    emit changed();
    QStringList slotTexts;
    std::optional<QString> failure;
    try {
        const CallSlotsPayload payload = co_await m_container.repository().courseCallSlots(m_courseId);
        slotTexts = payload.callSlots;
    } catch (...) {
        // The error becomes text inside the handler, so the code below can check the object's life
        // and clear the loading flag once for both outcomes.
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return QVariantList();
    }
    m_loadingSlots = false;
    emit changed();
    if (failure) {
        emit snackRequested(*failure, kSnackMs);
        co_return QVariantList();
    }
    QVariantList days = pickerDays(slotTexts);
    if (days.isEmpty()) {
        emit snackRequested(kNoSlots, kSnackMs);
    }
    co_return days;
}

void CourseCallBookingViewModel::book(const QString &slotText)
{
    runDetached(bookTask(slotText), lcCallBooking(), "call booking");
}

// Takes the slot text by value, because the caller's string may be gone by the time the coroutine
// resumes.
QCoro::Task<bool> CourseCallBookingViewModel::bookTask(QString slotText)
{
    QPointer<CourseCallBookingViewModel> self(this);
    std::optional<QString> failure;
    try {
        co_await m_container.repository().bookCourseCall(m_courseId, slotText);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        emit snackRequested(*failure, kSnackMs);
        co_return false;
    }
    emit snackRequested(QStringLiteral("زمان تماس ثبت شد."), kSnackMs);
    // The booked time is read back from the repository instead of being derived from the slot
    // text.
    co_await reloadTask();
    co_return true;
}

} // namespace lms
