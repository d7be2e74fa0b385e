#pragma once

#include "Http.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lms::dev {

// Who may call a route: anyone (browser pages, public files), a request signed with the install
// secret, or a request of a signed-in session signed with its gate secret.
enum class Access {
    Open,
    InstallSigned,
    SessionSigned,
};

using Handler = std::function<Response(Request &)>;

struct Route {
    QByteArray method;
    QStringList segments; // "{id}" matches a decimal number, "{token}" a URL-safe word
    Access access;
    Handler handler;
    // Routes that answer large binary bodies skip the per-route transaction.
    bool readOnly = false;
};

class Router {
public:
    Route &add(const QByteArray &method, const QString &pattern, Access access, Handler handler);

    struct Match {
        const Route *route = nullptr;
        bool pathKnown = false; // some route has this path with another method
        QList<qint64> ids;
        QStringList params;
    };
    Match match(const QByteArray &method, const QString &path) const;
    // The access class of a path whatever the method (for verification before 404/405).
    std::optional<Access> accessOf(const QString &path) const;

private:
    QList<Route> m_routes;
};

} // namespace lms::dev
