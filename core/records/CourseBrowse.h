#pragma once

#include "records/Course.h"

#include <QList>
#include <QString>

namespace lms {

enum class CourseBrowseFilter { all, purchased, notPurchased, inProgress, completed };

// Filtering and search of course lists (catalogue and library).
namespace CourseBrowse {

QList<Course> apply(CourseBrowseFilter filter, const QList<Course> &courses, const QString &query);
bool matchesFilter(const Course &course, CourseBrowseFilter filter);
bool matchesQuery(const Course &course, const QString &query);
// ASCII digits, trimmed, lower case, Arabic yeh and kaf as their Persian forms, single blanks;
// zero-width joiners removed, and no blank where one joins a Persian suffix or prefix to its word.
QString normalize(const QString &text);
bool isInProgress(const Course &course);
QString searchHaystack(const Course &course);

} // namespace CourseBrowse

} // namespace lms
