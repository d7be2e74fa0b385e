#pragma once

#include "PlayerAwait.h"
#include "PlayerServer.h"
#include "records/Course.h"
#include "records/LearningRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace lms {

// The notes and the bookmark of the lesson on the player page: loaded with the lesson, written
// through the note dialog the view shows, and kept to the lesson they belong to when the student
// switches lessons while a call is on its way.
class PlayerLessonNotes : public QObject {
    Q_OBJECT

public:
    explicit PlayerLessonNotes(std::shared_ptr<PlayerServer> server, QObject *parent = nullptr);
    // A dialog still open answers "closed without a choice".
    ~PlayerLessonNotes() override;

    // The lesson now on the page: its notes are loaded anew and it is not bookmarked yet.
    void showLesson(const Lesson &lesson);

    [[nodiscard]] const QList<LessonNote> &notes() const { return m_notes; }
    [[nodiscard]] std::optional<LessonNote> noteById(qint64 noteId) const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool bookmarked() const { return m_bookmarked; }
    [[nodiscard]] bool noteDialogOpen() const { return m_noteAnswer && !m_noteAnswer->answered(); }

    // The view's answers to noteDialogRequested.
    void answerNoteDialog(bool save, const QString &text);
    void dismissNoteDialog();

    // NOLINTBEGIN(readability-identifier-naming): the names the player code knows them by
    QCoro::Task<void> _loadLessonNotes();
    // A new note at `moment` seconds, written in the dialog.
    QCoro::Task<void> _composeNote(qint64 moment);
    QCoro::Task<void> _editLessonNote(LessonNote note);
    QCoro::Task<void> _deleteLessonNote(LessonNote note);
    QCoro::Task<void> _toggleLessonBookmark(qint64 positionSeconds);
    // NOLINTEND(readability-identifier-naming)

signals:
    void notesChanged();
    void bookmarkedChanged();
    // The view shows the note dialog and answers with answerNoteDialog or dismissNoteDialog.
    void noteDialogRequested(const QString &title, const QString &text);

private:
    struct NoteDialogAnswer {
        bool save = false;
        QString text;
    };

    QCoro::Task<std::optional<NoteDialogAnswer>> askNote(QString title, QString text);

    std::shared_ptr<PlayerServer> m_server;
    Lesson m_lesson;
    QList<LessonNote> m_notes;
    bool m_loading = false;
    quint64 m_loadSerial = 0;
    bool m_bookmarked = false;
    std::optional<PendingAnswer<std::optional<NoteDialogAnswer>>> m_noteAnswer;
};

} // namespace lms
