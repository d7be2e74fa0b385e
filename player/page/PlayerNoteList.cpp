/*
 * Offers a lesson's notes to the view as a flat list model with named roles, the position both as
 * seconds and as clock text. show replaces the whole content in one reset.
 */
#include "PlayerNoteList.h"

#include "records/ProgressFormat.h"

namespace lms {

int PlayerNoteList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PlayerNoteList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_notes.size()) {
        return {};
    }
    const LessonNote &note = m_notes.at(index.row());
    switch (role) {
    case NoteIdRole:
        return note.id;
    case PositionSecondsRole:
        return note.positionSeconds;
    case ClockRole:
        return ProgressFormat::clock(note.positionSeconds);
    case BodyRole:
        return note.body;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerNoteList::roleNames() const
{
    return {{NoteIdRole, "noteId"}, {PositionSecondsRole, "positionSeconds"}, {ClockRole, "clock"}, {BodyRole, "body"}};
}

void PlayerNoteList::show(const QList<LessonNote> &notes)
{
    // The owner also calls this when just the loading state changed; equal notes then cause no
    // reset, and the view keeps its rows.
    if (notes == m_notes) {
        return;
    }
    const int before = count();
    beginResetModel();
    m_notes = notes;
    endResetModel();
    if (count() != before) {
        emit countChanged();
    }
}

} // namespace lms
