/*
 * Keeps routes in the order they were added and finds the first that fits a path, comparing
 * segment by segment. match() also weighs the method and hands back captured values, while
 * accessOf() looks at the path alone. Empty segments are dropped on both sides, so "/a//b/" equals
 * "/a/b".
 */
#include "Router.h"

#include <QRegularExpression>

namespace lms::dev {

Route &Router::add(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    Route route;
    route.method = method;
    route.segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    route.access = access;
    route.handler = std::move(handler);
    m_routes.append(std::move(route));
    // The reference holds until the next add(), which may move the list's elements.
    return m_routes.last();
}

namespace {

bool matchSegments(const Route &route, const QStringList &parts, QList<qint64> *ids, QStringList *params)
{
    if (route.segments.size() != parts.size()) {
        return false;
    }
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.-]{1,128}$"));
    QList<qint64> foundIds;
    QStringList foundParams;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &want = route.segments[i];
        const QString &have = parts[i];
        if (want == QLatin1String("{id}")) {
            bool ok = false;
            const qint64 value = have.toLongLong(&ok);
            // toLongLong() accepts "+5", hence the extra test; "0" and "-3" fail the lower bound.
            if (!ok || value < 1 || have.startsWith(QLatin1Char('+'))) {
                return false;
            }
            foundIds.append(value);
        } else if (want == QLatin1String("{token}")) {
            if (!word.match(have).hasMatch()) {
                return false;
            }
            foundParams.append(have);
        } else if (want != have) {
            return false;
        }
    }
    // Written after the whole path fits, so a failed route leaves no partial captures. Pass both
    // pointers or neither.
    if (ids != nullptr) {
        *ids = foundIds;
        *params = foundParams;
    }
    return true;
}

} // namespace

Router::Match Router::match(const QByteArray &method, const QString &path) const
{
    Match result;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route &route : m_routes) {
        QList<qint64> ids;
        QStringList params;
        if (!matchSegments(route, parts, &ids, &params)) {
            continue;
        }
        // Stays set if no method fits, with route left null.
        result.pathKnown = true;
        if (route.method == method || (method == "HEAD" && route.method == "GET")) {
            result.route = &route;
            result.ids = ids;
            result.params = params;
            return result;
        }
    }
    return result;
}

std::optional<Access> Router::accessOf(const QString &path) const
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route &route : m_routes) {
        // The first route with the path decides, so methods sharing a path need the same access
        // class.
        if (matchSegments(route, parts, nullptr, nullptr)) {
            return route.access;
        }
    }
    return std::nullopt;
}

} // namespace lms::dev
