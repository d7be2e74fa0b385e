#pragma once

#include "AppExport.h"
#include "notes/NoteGroups.h"
#include "resources/PageLoad.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppRouter;
class LmsRepository;

// The note cards in page order; the first card of each course carries the course heading.
class LMS_APP_EXPORT NoteListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the notes page")

public:
    enum Role {
        LessonTitleRole = Qt::UserRole + 1,
        MomentRole,
        BodyRole,
        StartsGroupRole,
        GroupHeadingRole,
        CardNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(const QList<NoteGroup> &groups);
    [[nodiscard]] const LessonNote &noteAt(int row) const { return m_rows.at(row).note; }

private:
    struct Row {
        LessonNote note;
        bool startsGroup = false;
        QString heading;
    };
    QList<Row> m_rows;
};

// The notes page: every note of the student, loaded on each visit, grouped by course. A note
// opens its lesson at its moment, and is edited or deleted here.
class LMS_APP_EXPORT NotesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the notes page")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString actionError READ actionError NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString editError READ editError NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(lms::NoteListModel *notes READ notes CONSTANT)

public:
    NotesViewModel(LmsRepository &repository, AppRouter &router, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] QString actionError() const { return m_actionError; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] QString editError() const { return m_editError; }
    [[nodiscard]] bool empty() const { return m_load.empty(m_model.rowCount() == 0); }
    [[nodiscard]] static QString emptyMessage();
    [[nodiscard]] NoteListModel *notes() { return &m_model; }

    // F5, the pull past the top, and after every change.
    Q_INVOKABLE void reload();
    QCoro::Task<void> reloadTask();
    Q_INVOKABLE void goToVideo(int row);
    // The edit dialog's text for the note.
    Q_INVOKABLE QString bodyOf(int row) const;
    // Saves the trimmed text; an empty text changes nothing. `editSaved` closes the dialog; a
    // failure keeps it open with the student's text and `editError`.
    Q_INVOKABLE void saveEdit(int row, const QString &text);
    QCoro::Task<void> saveEditTask(int row, QString text);
    Q_INVOKABLE void deleteNote(int row);
    QCoro::Task<void> deleteNoteTask(int row);
    Q_INVOKABLE void clearEditError();

signals:
    void changed();
    void editSaved();

private:
    [[nodiscard]] bool validRow(int row) const { return row >= 0 && row < m_model.rowCount(); }

    AppRouter &m_router;
    LmsRepository &m_repository;
    bool m_refreshing = false;
    bool m_saving = false;
    QString m_actionError;
    QString m_editError;
    NoteListModel m_model;
    PageLoad m_load{[this] { emit changed(); }};
};

} // namespace lms
