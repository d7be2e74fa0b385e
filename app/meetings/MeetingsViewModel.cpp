/*
 * Loads the student's meetings into a flat list model and opens a meeting's address on request.
 * Construction starts the first load; each successful load replaces the model's rows and also
 * hands the list to the shared agenda. A refused join does not go through the page's errorText():
 * it is stored beside its row in the model and announced as a change of that row alone.
 */
#include "meetings/MeetingsViewModel.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "formats/JalaliFormat.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "resources/StudentAgenda.h"
#include "services/WebAddressOpener.h"

namespace lms {

int MeetingListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_meetings.size());
}

QVariant MeetingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_meetings.size()) {
        return {};
    }
    const MeetingEvent &meeting = m_meetings.at(index.row());
    switch (role) {
    case TitleRole:
        return meeting.title;
    case TimeTextRole:
        return MeetingsViewModel::timeText(meeting);
    case CourseTitleRole:
        return meeting.courseTitle.value_or(QString());
    case DescriptionRole:
        return meeting.description;
    case JoinAccessibleNameRole:
        return MeetingsViewModel::joinAccessibleName(meeting);
    case JoinErrorRole:
        // Indexed without its own bounds check; this relies on m_joinErrors having exactly one
        // entry for each meeting.
        return m_joinErrors.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {TimeTextRole, "timeText"},
            {CourseTitleRole, "courseTitle"},
            {DescriptionRole, "description"},
            {JoinAccessibleNameRole, "joinAccessibleName"},
            {JoinErrorRole, "joinError"}};
}

// Both lists are replaced inside one reset to keep their lengths equal: three meetings give three
// empty error strings. Errors from earlier joins are dropped, because the same row number may now
// be another meeting.
void MeetingListModel::show(QList<MeetingEvent> meetings)
{
    beginResetModel();
    m_meetings = std::move(meetings);
    m_joinErrors = QList<QString>(m_meetings.size());
    endResetModel();
}

void MeetingListModel::setJoinError(int row, const QString &error)
{
    // An unchanged error raises no dataChanged, so joining again without trouble does not refresh
    // the card.
    if (row < 0 || row >= m_joinErrors.size() || m_joinErrors.at(row) == error) {
        return;
    }
    m_joinErrors[row] = error;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {JoinErrorRole});
}

MeetingsViewModel::MeetingsViewModel(LmsRepository &repository, PageResources &resources, QObject *parent)
    : QObject(parent), m_repository(repository), m_resources(resources)
{
    reload();
}

QString MeetingsViewModel::emptyMessage()
{
    return QStringLiteral("جلسه‌ای برای شما زمان‌بندی نشده است.");
}

QString MeetingsViewModel::joinLabel()
{
    return QStringLiteral("ورود به جلسه");
}

QString MeetingsViewModel::timeText(const MeetingEvent &meeting)
{
    return JalaliFormat::fromIso(meeting.startsAt);
}

QString MeetingsViewModel::joinAccessibleName(const MeetingEvent &meeting)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a meeting's title
    // stays as it is.
    return QStringLiteral("ورود به جلسهٔ %1، %2").arg(meeting.title, timeText(meeting));
}

void MeetingsViewModel::reload()
{
    runDetached(reloadTask(), lcMeetings(), "meetings");
}

QCoro::Task<void> MeetingsViewModel::reloadTask()
{
    co_await m_load.fetch(*this, m_repository.studentMeetings(), [this](QList<MeetingEvent> meetings) {
        // The agenda must get the list before the next line moves it into the model.
        m_resources.agenda().offerMeetings(meetings);
        m_model.show(std::move(meetings));
    });
}

void MeetingsViewModel::join(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        return;
    }
    const std::optional<QString> refused
        = openServerWebAddress(m_resources.webOpener(), m_model.meetingAt(row).meetingUrl);
    // An empty optional means the address was not refused; the empty string then clears the
    // sentence left by an earlier attempt.
    m_model.setJoinError(row, refused.value_or(QString()));
}

} // namespace lms
