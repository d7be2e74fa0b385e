/*
 * Decides which page a location names and where the sign-in state sends it. match() splits the
 * text into path and query, tries the login page, then the fixed paths, then the two-segment
 * patterns with an id, and falls back to the error page. redirect() and initialLocation() judge by
 * the path that split() gives and ignore the query. No state is kept between calls.
 */
#include "routing/RouteTable.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace lms::RouteTable {

namespace {

std::optional<qint64> decimal(const QString &text)
{
    // toLongLong() would also accept blanks around the number, which the pattern keeps out. A sign
    // passes, so `-7` is a valid result and callers that need positive ids must check for that.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // A number beyond the qint64 range fails the conversion and counts as no number.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

struct Location {
    QString path;
    QUrlQuery query;
};

Location split(const QString &location)
{
    const QUrl url(location, QUrl::TolerantMode);
    QString path = url.path();
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    return {path, QUrlQuery(url)};
}

RouteMatch shellPage(Page page, const QString &path)
{
    RouteMatch m;
    m.page = page;
    m.path = path;
    m.inShell = true;
    m.pageKey = path;
    return m;
}

RouteMatch errorPage(const QString &path)
{
    RouteMatch m;
    m.page = Page::error;
    m.path = path;
    m.pageKey = QStringLiteral("error:") + path;
    return m;
}

} // namespace

RouteMatch match(const QString &location)
{
    const Location where = split(location);
    const QString &path = where.path;
    struct Fixed {
        const char *path;
        Page page;
    };
    static const Fixed fixed[] = {
        {"/catalog", Page::catalog},       {"/library", Page::library},   {"/bookmarks", Page::bookmarks},
        {"/notes", Page::notes},           {"/meetings", Page::meetings}, {"/support", Page::support},
        {"/support/new", Page::newTicket}, {"/stats", Page::stats},       {"/settings", Page::settings},
        {"/payments", Page::payments},
    };
    if (path == QLatin1String("/login")) {
        RouteMatch m;
        m.page = Page::login;
        m.path = path;
        m.pageKey = path;
        return m;
    }
    // Tried before the id patterns: /support/new would otherwise be read as a ticket with the bad
    // id `new` and give the error page.
    for (const Fixed &f : fixed) {
        if (path == QLatin1String(f.path)) {
            return shellPage(f.page, path);
        }
    }
    // Empty parts are skipped, so /courses//12 yields the same two segments as /courses/12.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() == 2 && segments[0] == QLatin1String("support")) {
        const auto id = decimal(segments[1]);
        if (!id) {
            return errorPage(path);
        }
        RouteMatch m = shellPage(Page::ticketDetail, path);
        m.ticketId = id;
        return m;
    }
    if (segments.size() == 2 && segments[0] == QLatin1String("courses")) {
        const auto id = decimal(segments[1]);
        if (!id) {
            return errorPage(path);
        }
        RouteMatch m = shellPage(Page::courseDetail, path);
        m.courseId = id;
        // A missing or non-numeric value just leaves the field empty; only a bad id in the path
        // leads to the error page.
        m.lessonId = decimal(where.query.queryItemValue(QStringLiteral("lesson"), QUrl::FullyDecoded));
        m.startSeconds = decimal(where.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded));
        // /courses/12?t=95 gives course-12-lesson-0-t-95, so a new start time alone already makes
        // a new page instance.
        m.pageKey = QStringLiteral("course-%1-lesson-%2-t-%3")
                        .arg(*id)
                        .arg(m.lessonId.value_or(0))
                        .arg(m.startSeconds.value_or(0));
        return m;
    }
    return errorPage(path);
}

std::optional<QString> redirect(const QString &location, bool signedIn)
{
    const bool atLogin = split(location).path == QLatin1String("/login");
    if (!signedIn && !atLogin) {
        return QStringLiteral("/login");
    }
    if (signedIn && atLogin) {
        return QStringLiteral("/catalog");
    }
    return std::nullopt;
}

QString initialLocation(const QString &platformRoute)
{
    const QString route = platformRoute.trimmed();
    // A route with nothing but a query has an empty path, which split() turns into "/", so it
    // leads to the catalogue too.
    if (route.isEmpty() || split(route).path == QLatin1String("/")) {
        return QStringLiteral("/catalog");
    }
    return route;
}

} // namespace lms::RouteTable
