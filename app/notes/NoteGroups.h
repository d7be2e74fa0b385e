#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"

#include <QList>
#include <QString>

namespace lms {

// The notes of one course, as the notes page lists them.
struct NoteGroup {
    qint64 courseId = 0;
    QString heading;
    QList<LessonNote> notes;
};

namespace NoteGroups {

// Grouped by course; each group's notes by lesson, then by moment; the groups by the course title
// of their first note (plain text order, a missing title counting as empty).
LMS_APP_EXPORT QList<NoteGroup> group(const QList<LessonNote> &notes);
// Where "go to video" leads: the course page opening the lesson at the note's second.
LMS_APP_EXPORT QString videoLocation(const LessonNote &note);

} // namespace NoteGroups

} // namespace lms
