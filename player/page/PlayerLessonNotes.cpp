/*
 * Loads, adds, edits and deletes the notes of one lesson and saves its bookmark, in coroutines
 * that wait for the server first and change the object afterwards. showLesson sets the lesson and
 * empties the state; m_notes then follows what the server confirmed, with notesChanged as the
 * signal to read it again. New and edited notes go through askNote, which requests the dialog and
 * waits until an answer, a dismissal, another question or the destructor releases it. A failed
 * call is logged and leaves the notes as they were.
 */
#include "PlayerLessonNotes.h"

#include "PlayerLogging.h"
#include "errors/Errors.h"
#include "records/ProgressFormat.h"

#include <QPointer>

#include <algorithm>

namespace lms {

namespace {

// Call this from inside a catch block: it reads the exception being handled through
// std::current_exception, which is null elsewhere.
void logFailure(const QString &what)
{
    qCInfo(lcPlayer).noquote() << what + describeException(std::current_exception());
}

} // namespace

PlayerLessonNotes::PlayerLessonNotes(std::shared_ptr<PlayerServer> server, QObject *parent)
    : QObject(parent), m_server(std::move(server))
{
}

PlayerLessonNotes::~PlayerLessonNotes()
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
}

void PlayerLessonNotes::showLesson(const Lesson &lesson)
{
    m_lesson = lesson;
    m_notes.clear();
    // A load still on its way holds the old serial and is dropped when it returns, even if the
    // student has come back to the same lesson by then.
    ++m_loadSerial;
    m_loading = false;
    m_bookmarked = false;
    emit notesChanged();
    emit bookmarkedChanged();
}

std::optional<LessonNote> PlayerLessonNotes::noteById(qint64 noteId) const
{
    for (const LessonNote &note : m_notes) {
        if (note.id == noteId) {
            return note;
        }
    }
    return std::nullopt;
}

void PlayerLessonNotes::answerNoteDialog(bool save, const QString &text)
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(NoteDialogAnswer{save, text});
    }
}

void PlayerLessonNotes::dismissNoteDialog()
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
}

QCoro::Task<void> PlayerLessonNotes::_loadLessonNotes()
{
    // The pointer, the lesson id, the serial and the server are taken before the wait, because
    // during it the object may go or show another lesson.
    QPointer<PlayerLessonNotes> self(this);
    const qint64 lessonId = m_lesson.id;
    const quint64 serial = ++m_loadSerial;
    const std::shared_ptr<PlayerServer> server = m_server;
    m_loading = true;
    emit notesChanged();
    try {
        const QList<LessonNote> notes = co_await server->lessonNotes(lessonId);
        // Only the newest load of the lesson still shown may fill the list.
        if (self.isNull() || self->m_loadSerial != serial || self->m_lesson.id != lessonId) {
            co_return;
        }
        m_notes = notes;
    } catch (...) {
        logFailure(QStringLiteral("notes load failed: "));
        // A failure of an outdated load must not clear m_loading, which by now belongs to the
        // newer load.
        if (self.isNull() || self->m_loadSerial != serial) {
            co_return;
        }
    }
    m_loading = false;
    emit notesChanged();
}

QCoro::Task<std::optional<PlayerLessonNotes::NoteDialogAnswer>> PlayerLessonNotes::askNote(QString title, QString text)
{
    // One question can be open at a time. The older one ends as dismissed, so its coroutine stops
    // waiting and saves nothing.
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
    m_noteAnswer.emplace();
    // The wait runs on a local copy, since m_noteAnswer may be replaced by the next question or
    // destroyed with the object meanwhile.
    const PendingAnswer<std::optional<NoteDialogAnswer>> answer = *m_noteAnswer;
    emit noteDialogRequested(title, text);
    std::optional<NoteDialogAnswer> result = co_await answer.next();
    co_return result;
}

QCoro::Task<void> PlayerLessonNotes::_composeNote(qint64 moment)
{
    QPointer<PlayerLessonNotes> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    // Fixed before the dialog opens, so the note is saved to the lesson it was begun in even if
    // the student switches while writing.
    const qint64 lessonId = m_lesson.id;
    const std::optional<NoteDialogAnswer> answer
        = co_await askNote(QStringLiteral("یادداشت · ") + ProgressFormat::clock(moment), QString());
    if (self.isNull()) {
        co_return;
    }
    // Surrounding blanks are cut before the check and the saving; a text of blanks alone is
    // treated like a cancelled dialog.
    const QString text = answer ? answer->text.trimmed() : QString();
    if (!answer || !answer->save || text.isEmpty()) {
        co_return;
    }
    try {
        const LessonNote note = co_await server->createLessonNote(lessonId, text, moment);
        // A note of a lesson left meanwhile stays out of the new lesson's list.
        if (!self.isNull() && self->m_lesson.id == lessonId) {
            m_notes.append(note);
            // Keeps the list in order of position. The sort is stable, so a new note at 30 s lands
            // after the notes already there at 30 s.
            std::stable_sort(m_notes.begin(), m_notes.end(), [](const LessonNote &a, const LessonNote &b) {
                return a.positionSeconds < b.positionSeconds;
            });
            emit notesChanged();
        }
    } catch (...) {
        logFailure(QStringLiteral("note save failed: "));
    }
}

QCoro::Task<void> PlayerLessonNotes::_editLessonNote(LessonNote note)
{
    QPointer<PlayerLessonNotes> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::optional<NoteDialogAnswer> answer = co_await askNote(
        QStringLiteral("ویرایش یادداشت · ") + ProgressFormat::clock(note.positionSeconds), note.body);
    if (self.isNull() || !answer || !answer->save) {
        co_return;
    }
    const QString text = answer->text.trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    try {
        const LessonNote updated = co_await server->updateLessonNote(note.id, text);
        if (self.isNull()) {
            co_return;
        }
        bool changed = false;
        // After a lesson switch no kept note has this id, so nothing changes and no signal goes
        // out.
        for (LessonNote &kept : m_notes) {
            if (kept.id == note.id) {
                kept = updated;
                changed = true;
            }
        }
        if (changed) {
            emit notesChanged();
        }
    } catch (...) {
        logFailure(QStringLiteral("note edit failed: "));
    }
}

QCoro::Task<void> PlayerLessonNotes::_deleteLessonNote(LessonNote note)
{
    QPointer<PlayerLessonNotes> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    try {
        co_await server->deleteLessonNote(note.id);
        if (self.isNull()) {
            co_return;
        }
        // The note is looked up by id after the wait, because the list may have been reloaded or
        // cleared in between.
        const auto removed = m_notes.removeIf([&note](const LessonNote &kept) { return kept.id == note.id; });
        if (removed > 0) {
            emit notesChanged();
        }
    } catch (...) {
        logFailure(QStringLiteral("note delete failed: "));
    }
}

QCoro::Task<void> PlayerLessonNotes::_toggleLessonBookmark(qint64 positionSeconds)
{
    QPointer<PlayerLessonNotes> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    // A copy, so that the check after the wait compares with the lesson that was actually marked.
    const Lesson lesson = m_lesson;
    try {
        co_await server->saveBookmark(lesson.faslId, lesson.id, positionSeconds);
        // The filled mark belongs to the lesson it was saved for.
        if (!self.isNull() && self->m_lesson.id == lesson.id) {
            m_bookmarked = true;
            emit bookmarkedChanged();
        }
    } catch (...) {
        logFailure(QStringLiteral("bookmark failed: "));
    }
}

} // namespace lms
