/*
 * Flattens a course's chapters into list rows and serves them to the view by role. The rows are
 * fixed at construction; afterwards only the active lesson id changes, and the view is told which
 * rows to read again.
 */
#include "PlayerChapterList.h"

namespace lms {

PlayerChapterList::PlayerChapterList(const Course &course, qint64 activeLessonId, QObject *parent)
    : QAbstractListModel(parent), m_activeLessonId(activeLessonId)
{
    for (const Fasl &fasl : course.fasls) {
        if (fasl.lessons.isEmpty()) {
            // Without this row an empty chapter wouldn't appear in the list at all.
            m_rows.append(Row{fasl.title, true, std::nullopt});
        }
        bool first = true;
        for (const Lesson &lesson : fasl.lessons) {
            m_rows.append(Row{fasl.title, first, lesson});
            first = false;
        }
    }
}

int PlayerChapterList::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : count();
}

QVariant PlayerChapterList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = m_rows.at(index.row());
    // A title-only row gets a default lesson, so the lesson roles below answer with default values
    // instead of reading an empty optional.
    const Lesson lesson = row.lesson.value_or(Lesson{});
    switch (role) {
    case ChapterTitleRole:
        return row.chapterTitle;
    case StartsChapterRole:
        return row.startsChapter;
    case IsLessonRole:
        return row.lesson.has_value();
    case LessonIdRole:
        return lesson.id;
    case TitleRole:
        return lesson.title;
    case ActiveRole:
        // The presence test keeps a title row from showing as active should the default lesson's
        // id equal the active one.
        return row.lesson.has_value() && lesson.id == m_activeLessonId;
    case AvailableRole:
        return lesson.isPlayable();
    case FreeRole:
        return lesson.isFree;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerChapterList::roleNames() const
{
    return {{ChapterTitleRole, "chapterTitle"},
            {StartsChapterRole, "startsChapter"},
            {IsLessonRole, "isLesson"},
            {LessonIdRole, "lessonId"},
            {TitleRole, "title"},
            {ActiveRole, "active"},
            {AvailableRole, "available"},
            {FreeRole, "free"}};
}

// Returns the first matching row, or -1 when the course has no such lesson.
int PlayerChapterList::rowOfLesson(qint64 lessonId) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).lesson && m_rows.at(row).lesson->id == lessonId) {
            return row;
        }
    }
    return -1;
}

void PlayerChapterList::setActiveLesson(qint64 lessonId)
{
    if (lessonId == m_activeLessonId) {
        return;
    }
    // Looked up before the id is overwritten, or the old row would keep its highlight. Going from
    // lesson 7 in row 2 to lesson 9 in row 5 signals rows 2 and 5; a lesson not in the list gives
    // -1 and is skipped.
    const int before = rowOfLesson(m_activeLessonId);
    m_activeLessonId = lessonId;
    for (const int row : {before, rowOfLesson(lessonId)}) {
        if (row >= 0) {
            emit dataChanged(index(row), index(row), {ActiveRole});
        }
    }
}

} // namespace lms
