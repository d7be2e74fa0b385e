#pragma once

#include "records/LearningRecords.h"

#include <QAbstractListModel>
#include <QList>

namespace lms {

// The notes of the lesson on the player page, in the order the server gave them.
class PlayerNoteList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1,
        PositionSecondsRole,
        ClockRole,
        BodyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(m_notes.size()); }

    void show(const QList<LessonNote> &notes);

signals:
    void countChanged();

private:
    QList<LessonNote> m_notes;
};

} // namespace lms
