#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"
#include "resources/PageLoad.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class LmsRepository;
class PageResources;

// The meeting cards in the server's order, with the sentence of a join that was refused.
class LMS_APP_EXPORT MeetingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the meetings page")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        TimeTextRole,
        CourseTitleRole,
        DescriptionRole,
        JoinAccessibleNameRole,
        JoinErrorRole
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(QList<MeetingEvent> meetings);
    [[nodiscard]] const MeetingEvent &meetingAt(int row) const { return m_meetings.at(row); }
    void setJoinError(int row, const QString &error);

private:
    QList<MeetingEvent> m_meetings;
    QList<QString> m_joinErrors;
};

// The meetings page: loads the list on every visit and hands a meeting's address to the browser.
class LMS_APP_EXPORT MeetingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the meetings page")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString joinLabel READ joinLabel CONSTANT)
    Q_PROPERTY(lms::MeetingListModel *meetings READ meetings CONSTANT)

public:
    MeetingsViewModel(LmsRepository &repository, PageResources &resources, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool empty() const { return m_load.empty(m_model.rowCount() == 0); }
    [[nodiscard]] static QString emptyMessage();
    [[nodiscard]] static QString joinLabel();
    [[nodiscard]] MeetingListModel *meetings() { return &m_model; }

    Q_INVOKABLE void reload();
    QCoro::Task<void> reloadTask();
    // Opens the meeting's address in the browser; a refusal is shown on the meeting's card.
    Q_INVOKABLE void join(int row);

    // The start time as the card shows it: Jalali date and time, "—" when missing.
    static QString timeText(const MeetingEvent &meeting);
    static QString joinAccessibleName(const MeetingEvent &meeting);

signals:
    void changed();

private:
    LmsRepository &m_repository;
    PageResources &m_resources;
    PageLoad m_load{[this] { emit changed(); }};
    MeetingListModel m_model;
};

} // namespace lms
