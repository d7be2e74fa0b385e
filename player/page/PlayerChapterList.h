#pragma once

#include "records/Course.h"

#include <QAbstractListModel>
#include <QList>

namespace lms {

// The course's lessons in chapter order for the side panel, one row a lesson; the first row of a
// chapter carries its title (a chapter without lessons is a row of its title alone). Built once
// from the course; a lesson switch changes the "active" role of two rows only.
class PlayerChapterList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)

public:
    enum Role {
        ChapterTitleRole = Qt::UserRole + 1,
        StartsChapterRole,
        IsLessonRole,
        LessonIdRole,
        TitleRole,
        ActiveRole,
        AvailableRole,
        FreeRole,
    };

    PlayerChapterList(const Course &course, qint64 activeLessonId, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }

    void setActiveLesson(qint64 lessonId);

private:
    struct Row {
        QString chapterTitle;
        bool startsChapter = false;
        // None for the title row of a chapter without lessons.
        std::optional<Lesson> lesson;
    };
    [[nodiscard]] int rowOfLesson(qint64 lessonId) const;

    QList<Row> m_rows;
    qint64 m_activeLessonId = 0;
};

} // namespace lms
