#pragma once

#include "AppExport.h"
#include "notifications/NoticeKind.h"

#include <QDate>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace lms {

// The student's switches for desktop notifications and what was already told across runs (the
// day of each instalment's last reminder, the overdue instalments announced), in the program's
// settings file beside its caches. Every kind is on until the student turns it off, except the
// daily instalment reminder, which follows whether an instalment is due until he decides.
class LMS_APP_EXPORT NotificationSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per run, held by the application")

    Q_PROPERTY(bool supportReplies READ supportReplies WRITE setSupportReplies NOTIFY changed)
    Q_PROPERTY(bool meetings READ meetings WRITE setMeetings NOTIFY changed)
    Q_PROPERTY(bool installmentReminder READ installmentReminder WRITE setInstallmentReminder NOTIFY changed)
    Q_PROPERTY(bool installmentOverdue READ installmentOverdue WRITE setInstallmentOverdue NOTIFY changed)
    Q_PROPERTY(bool paymentVerdicts READ paymentVerdicts WRITE setPaymentVerdicts NOTIFY changed)

public:
    // The settings file of the program: `settings.ini` in its application-support folder.
    static QString defaultFile();

    explicit NotificationSettings(const QString &file = defaultFile(), QObject *parent = nullptr);
    ~NotificationSettings() override;

    [[nodiscard]] bool enabled(NoticeKind kind) const;
    void setEnabled(NoticeKind kind, bool on);

    [[nodiscard]] bool supportReplies() const { return enabled(NoticeKind::supportReply); }
    void setSupportReplies(bool on) { setEnabled(NoticeKind::supportReply, on); }
    [[nodiscard]] bool meetings() const { return enabled(NoticeKind::meeting); }
    void setMeetings(bool on) { setEnabled(NoticeKind::meeting, on); }
    [[nodiscard]] bool installmentReminder() const { return enabled(NoticeKind::installmentDue); }
    void setInstallmentReminder(bool on) { setEnabled(NoticeKind::installmentDue, on); }
    [[nodiscard]] bool installmentOverdue() const { return enabled(NoticeKind::installmentOverdue); }
    void setInstallmentOverdue(bool on) { setEnabled(NoticeKind::installmentOverdue, on); }
    [[nodiscard]] bool paymentVerdicts() const { return enabled(NoticeKind::paymentVerdict); }
    void setPaymentVerdicts(bool on) { setEnabled(NoticeKind::paymentVerdict, on); }

    // Whether an unpaid instalment falls due within the reminder's days or is overdue; the
    // reminder's switch reads on while this holds and the student has not decided.
    void setInstallmentDue(bool due);
    [[nodiscard]] bool installmentDue() const { return m_installmentDue; }

    [[nodiscard]] std::optional<QDate> lastReminder(qint64 installmentId) const;
    void setLastReminder(qint64 installmentId, QDate day);
    [[nodiscard]] bool overdueAnnounced(qint64 installmentId) const;
    void setOverdueAnnounced(qint64 installmentId);

signals:
    void changed();

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_installmentDue = false;
};

} // namespace lms
