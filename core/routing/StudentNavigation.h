#pragma once

#include <QList>
#include <QString>

namespace lms {

// One entry of the student's sidebar.
struct StudentDestination {
    QString label;
    // Icon names of the UI kit: outlined when not selected, filled when selected.
    QString icon;
    QString route;
    // Only the support entry carries the unread dot.
    bool showsDot = false;
};

// The nine sidebar entries in order; `hasUnread` switches the support entry's dot.
QList<StudentDestination> studentDestinations(bool hasUnread);
// The sidebar position that a path belongs to; the catalogue (0) for anything not listed.
int studentIndexFor(const QString &path);
// The heading for a path: the entry's label, "جزئیات دوره" on a course page.
QString studentCrumbFor(const QString &path);
// The location an entry leads to; a position outside the list leads to the catalogue.
QString studentRouteFor(int position);

} // namespace lms
