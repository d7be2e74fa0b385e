/*
 * Turns a flat list of notes into sorted course groups and builds the in-app address that opens a
 * note's lesson at its moment.
 */
#include "notes/NoteGroups.h"

#include <algorithm>

namespace lms::NoteGroups {

QList<NoteGroup> group(const QList<LessonNote> &notes)
{
    QList<NoteGroup> groups;
    for (const LessonNote &note : notes) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const NoteGroup &g) { return g.courseId == note.courseId; });
        if (found == groups.end()) {
            groups.append(NoteGroup{note.courseId, {}, {}});
            // append() can invalidate the iterator, so it is taken again from the new end.
            found = groups.end() - 1;
        }
        found->notes.append(note);
    }
    for (NoteGroup &g : groups) {
        std::stable_sort(g.notes.begin(), g.notes.end(), [](const LessonNote &a, const LessonNote &b) {
            return std::tie(a.lessonId, a.positionSeconds) < std::tie(b.lessonId, b.positionSeconds);
        });
        // first() needs no check, as a group is created only to receive a note. It is read after
        // the sort, so the earliest lesson's note names the group.
        const std::optional<QString> &title = g.notes.first().courseTitle;
        g.heading = title.value_or(QString());
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const NoteGroup &a, const NoteGroup &b) { return a.heading < b.heading; });
    // The fallback comes after sorting, so untitled groups sort as empty, ahead of titled ones.
    for (NoteGroup &g : groups) {
        if (g.heading.trimmed().isEmpty()) {
            g.heading = QStringLiteral("دوره");
        }
    }
    return groups;
}

QString videoLocation(const LessonNote &note)
{
    // Course 7, lesson 12, second 95 gives "/courses/7?lesson=12&t=95"; at second 0 the "&t=" part
    // is left out.
    QString location = QStringLiteral("/courses/%1?lesson=%2").arg(note.courseId).arg(note.lessonId);
    if (note.positionSeconds > 0) {
        location += QStringLiteral("&t=%1").arg(note.positionSeconds);
    }
    return location;
}

} // namespace lms::NoteGroups
