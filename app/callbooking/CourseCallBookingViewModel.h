#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"
#include "resources/PageLoad.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppContainer;

// The one call with the instructor that buying a course brings: the booked time, or the
// button that loads the free slots and lets the student pick a day and a 15-minute slot.
class LMS_APP_EXPORT CourseCallBookingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a course page")

    Q_PROPERTY(qint64 courseId READ courseId CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool booked READ booked NOTIFY changed)
    Q_PROPERTY(QString bookedLabel READ bookedLabel NOTIFY changed)

public:
    CourseCallBookingViewModel(AppContainer &container, qint64 courseId, QObject *parent = nullptr);

    [[nodiscard]] qint64 courseId() const { return m_courseId; }
    // The booking's load, or the free slots' while the picker is asked for.
    [[nodiscard]] bool loading() const { return m_load.loading() || m_loadingSlots; }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool booked() const { return m_booking.has_value(); }
    // The booked moment in the Jalali calendar, local time.
    [[nodiscard]] QString bookedLabel() const;

    Q_INVOKABLE void reload();
    // Loads the free slots; with any, asks the view for the picker (`pickerRequested`).
    Q_INVOKABLE void openPicker();
    // The picker closed with a slot.
    Q_INVOKABLE void book(const QString &slotText);

    QCoro::Task<void> reloadTask();
    // The days for the picker; empty when there is nothing to pick (the snack bar says so).
    QCoro::Task<QVariantList> loadSlotsTask();
    QCoro::Task<bool> bookTask(QString slotText);

    // [{key, label, count, slots: [{text, label}]}] by local day.
    static QVariantList pickerDays(const QStringList &slotTexts);

signals:
    void changed();
    void pickerRequested(const QVariantList &days);
    void snackRequested(const QString &message, int durationMs);

private:
    AppContainer &m_container;
    qint64 m_courseId;
    PageLoad m_load{[this] { emit changed(); }};
    bool m_loadingSlots = false;
    std::optional<CallBooking> m_booking;
};

} // namespace lms
