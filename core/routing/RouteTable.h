#pragma once

#include <QString>

#include <optional>

namespace lms {

// The pages a location can name.
enum class Page {
    login,
    catalog,
    library,
    bookmarks,
    notes,
    meetings,
    support,
    newTicket,
    ticketDetail,
    stats,
    settings,
    payments,
    courseDetail,
    // No route matches, or a path parameter is not a decimal integer.
    error,
};

struct RouteMatch {
    Page page = Page::error;
    QString path;
    // Inside the student shell (every page but the login and error pages).
    bool inShell = false;
    std::optional<qint64> courseId;
    std::optional<qint64> lessonId;
    std::optional<qint64> startSeconds;
    std::optional<qint64> ticketId;
    // Pages with the same key are the same instance; a new key gives fresh page state.
    QString pageKey;
};

// The table of locations of the student's window and its redirect rules.
namespace RouteTable {

RouteMatch match(const QString &location);
// Where to go instead of `location`, or none to stay. Signed out, everything but the login
// page leads to it; signed in, the login page leads to the catalogue.
std::optional<QString> redirect(const QString &location, bool signedIn);
// The first location: the platform's initial route, with "/" (or nothing) meaning the catalogue.
QString initialLocation(const QString &platformRoute);

} // namespace RouteTable

} // namespace lms
