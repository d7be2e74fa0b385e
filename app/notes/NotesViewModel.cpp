/*
 * Shows the student's notes as one flat list with course headings, and lets him edit, delete or
 * follow them to the video. A successful edit or deletion does not touch the rows itself: it runs
 * reloadTask(), which fetches, groups and shows the whole list again. Edit failures and other
 * action failures are kept apart, in m_editError and m_actionError. Coroutines that use members
 * after a co_await hold a QPointer to the view model and stop if it has gone.
 */
#include "notes/NotesViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "records/ProgressFormat.h"
#include "repository/LmsRepository.h"

#include <QPointer>

namespace lms {

namespace {

// A missing title and one made only of spaces both get the fallback word.
QString lessonTitleOf(const LessonNote &note)
{
    const QString title = note.lessonTitle.value_or(QString()).trimmed();
    return title.isEmpty() ? QStringLiteral("جلسه") : title;
}

} // namespace

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case LessonTitleRole:
        return lessonTitleOf(row.note);
    case MomentRole:
        // A negative position is shown as zero, here and in the card name below.
        return ProgressFormat::clock(std::max<qint64>(0, row.note.positionSeconds));
    case BodyRole:
        return row.note.body;
    case StartsGroupRole:
        return row.startsGroup;
    case GroupHeadingRole:
        return row.heading;
    case CardNameRole:
        // All three values go in with one arg() call, so text such as "%1" in the student's note
        // is not taken for a placeholder.
        return QStringLiteral("یادداشت %1 در %2: %3")
            .arg(lessonTitleOf(row.note), ProgressFormat::clock(std::max<qint64>(0, row.note.positionSeconds)),
                 row.note.body);
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteListModel::roleNames() const
{
    return {{LessonTitleRole, "lessonTitle"},
            {MomentRole, "moment"},
            {BodyRole, "body"},
            {StartsGroupRole, "startsGroup"},
            {GroupHeadingRole, "groupHeading"},
            {CardNameRole, "cardName"}};
}

// Flattens the groups into rows. Each row carries its group's heading, and only the first of a
// group has startsGroup set: groups of two notes and one note give true, false, true.
void NoteListModel::show(const QList<NoteGroup> &groups)
{
    beginResetModel();
    m_rows.clear();
    for (const NoteGroup &group : groups) {
        bool first = true;
        for (const LessonNote &note : group.notes) {
            m_rows.append(Row{note, first, group.heading});
            first = false;
        }
    }
    endResetModel();
}

NotesViewModel::NotesViewModel(LmsRepository &repository, AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository)
{
    reload();
}

QString NotesViewModel::emptyMessage()
{
    return QStringLiteral("هنوز یادداشتی ننوشته‌اید.");
}

void NotesViewModel::reload()
{
    runDetached(reloadTask(), lcNotes(), "notes");
}

QCoro::Task<void> NotesViewModel::reloadTask()
{
    QPointer<NotesViewModel> self(this);
    m_refreshing = true;
    // A list on screen stays; only a first load shows the failure in its place.
    const std::optional<QString> failure
        = co_await m_load.fetch(*this, m_repository.lessonNotes(),
                                [this](const QList<LessonNote> &notes) {
                                    m_model.show(NoteGroups::group(notes));
                                    // A fresh list also removes the sentence of an earlier failed
                                    // action.
                                    m_actionError.clear();
                                },
                                {.showLoading = !m_load.answered(), .keepShownOnFailure = true});
    if (!self) {
        co_return;
    }
    // With a list already on screen, the failure becomes an action error beside it; otherwise it
    // is left to m_load.
    if (failure && m_load.answered()) {
        m_actionError = *failure;
    }
    m_refreshing = false;
    emit changed();
}

void NotesViewModel::goToVideo(int row)
{
    if (validRow(row)) {
        m_router.go(NoteGroups::videoLocation(m_model.noteAt(row)));
    }
}

QString NotesViewModel::bodyOf(int row) const
{
    return validRow(row) ? m_model.noteAt(row).body : QString();
}

void NotesViewModel::clearEditError()
{
    if (!m_editError.isEmpty()) {
        m_editError.clear();
        emit changed();
    }
}

void NotesViewModel::saveEdit(int row, const QString &text)
{
    runDetached(saveEditTask(row, text), lcNotes(), "note edit");
}

// The text is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> NotesViewModel::saveEditTask(int row, QString text)
{
    const QString body = text.trimmed();
    // A second save is dropped while one is running.
    if (!validRow(row) || m_saving) {
        co_return;
    }
    // Text that is blank after trimming ends the edit as if saved, but nothing is sent and the
    // stored note keeps its body.
    if (body.isEmpty()) {
        emit editSaved();
        co_return;
    }
    QPointer<NotesViewModel> self(this);
    // The id is copied before waiting: a reload in the meantime can put another note on this row.
    const qint64 noteId = m_model.noteAt(row).id;
    m_saving = true;
    m_editError.clear();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await m_repository.updateLessonNote(noteId, body);
    } catch (...) {
        // Kept as a sentence rather than rethrown, so a failed save reaches the student through
        // m_editError and not the log of runDetached().
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    m_saving = false;
    if (failure) {
        // The dialog stays open with the student's text, so nothing typed is lost.
        m_editError = *failure;
        emit changed();
        co_return;
    }
    emit changed();
    // Announced before the reload, so the end of the edit does not wait for the list. A failure of
    // that reload no longer counts as a failed edit.
    emit editSaved();
    co_await reloadTask();
}

void NotesViewModel::deleteNote(int row)
{
    runDetached(deleteNoteTask(row), lcNotes(), "note deletion");
}

QCoro::Task<void> NotesViewModel::deleteNoteTask(int row)
{
    if (!validRow(row)) {
        co_return;
    }
    QPointer<NotesViewModel> self(this);
    const qint64 noteId = m_model.noteAt(row).id;
    // Clears the last failure first, so an old sentence does not stand while this attempt runs.
    m_actionError.clear();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await m_repository.deleteLessonNote(noteId);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_actionError = QStringLiteral("یادداشت حذف نشد: %1").arg(*failure);
        emit changed();
        // Returns without reloading, so the note stays in the list under the failure sentence.
        co_return;
    }
    co_await reloadTask();
}

} // namespace lms
