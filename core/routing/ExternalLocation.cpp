/*
 * Turns links and start arguments into locations for the router. parse() picks out the first
 * argument with the scheme's prefix and the `--location` value. A link then goes through
 * fromLink(), which checks its form, brings it to a path, lets RouteTable::match() read it and
 * rebuilds the result in canonical(). Each failed check ends in the same refusal, the catalogue
 * with the flag set. A `--location` value skips these checks and is passed on as given.
 */
#include "routing/ExternalLocation.h"

#include "lms/BuildConfig.h"
#include "routing/RouteTable.h"

#include <QCommandLineParser>
#include <QUrl>
#include <QUrlQuery>

namespace lms::ExternalLocations {

namespace {

// Longer texts are no link the program makes.
constexpr qsizetype kMaxLinkLength = 2048;

ExternalLocation refused()
{
    return {QStringLiteral("/catalog"), true};
}

// The location rebuilt from what the route table read, so nothing of the link but the
// page and its numbers reaches the router.
std::optional<QString> canonical(const RouteMatch &m)
{
    switch (m.page) {
    case Page::error:
    case Page::login:
        return std::nullopt;
    case Page::courseDetail: {
        if (!m.courseId || *m.courseId <= 0) {
            return std::nullopt;
        }
        QString location = QStringLiteral("/courses/%1").arg(*m.courseId);
        QUrlQuery query;
        // A missing or non-positive lesson is dropped without refusing the link:
        // /courses/12?lesson=0&t=95 becomes /courses/12?t=95. Unlike the ids, `t` may be zero.
        if (m.lessonId && *m.lessonId > 0) {
            query.addQueryItem(QStringLiteral("lesson"), QString::number(*m.lessonId));
        }
        if (m.startSeconds && *m.startSeconds >= 0) {
            query.addQueryItem(QStringLiteral("t"), QString::number(*m.startSeconds));
        }
        if (!query.isEmpty()) {
            location += QLatin1Char('?') + query.toString();
        }
        return location;
    }
    case Page::ticketDetail:
        if (!m.ticketId || *m.ticketId <= 0) {
            return std::nullopt;
        }
        return QStringLiteral("/support/%1").arg(*m.ticketId);
    default:
        // These pages matched a fixed path exactly, so the path carries no outside text.
        return m.path;
    }
}

} // namespace

QString refusedLinkMessage()
{
    return QStringLiteral(
        "این پیوند به صفحه‌ای از برنامه نمی‌رسد؛ فهرست دوره‌ها باز شد.");
}

QString schemeForBundleId(const QString &bundleId)
{
    QStringList labels = bundleId.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A single label is kept, since removing it would leave an empty scheme.
    if (labels.size() > 1) {
        labels.removeFirst();
    }
    return labels.join(QLatin1Char('-'));
}

QString urlScheme()
{
    return schemeForBundleId(QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size())));
}

ExternalLocation fromLink(const QString &link, const QString &scheme)
{
    if (link.size() > kMaxLinkLength) {
        return refused();
    }
    const QUrl url(link, QUrl::StrictMode);
    // port() gives -1 when the link names none, so an explicit port is refused whatever its
    // number.
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty()
        || url.port() != -1) {
        return refused();
    }
    // tarnik-lms://courses/12 names its first segment as the host; tarnik-lms:/courses/12 does not.
    QString path = url.host().isEmpty() ? url.path() : QLatin1Char('/') + url.host() + url.path();
    // Browsers and chats like to end a link with a slash.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')) && !path.endsWith(QStringLiteral("//"))) {
        // /courses/12/ becomes /courses/12, while a lone slash or a double one at the end stays.
        path.chop(1);
    }
    // The route table parses this text as a URL again and would take what follows a leading double
    // slash for a host.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//"))) {
        return refused();
    }
    // The query stays percent-encoded because it is about to be parsed a second time.
    const QString location = url.hasQuery() ? path + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : path;
    const auto target = canonical(RouteTable::match(location));
    if (!target) {
        return refused();
    }
    return {*target, false};
}

namespace {

struct Arguments {
    std::optional<QString> link;
    std::optional<QString> location;
};

Arguments parse(const QStringList &arguments, const QString &scheme)
{
    QCommandLineParser parser;
    const QCommandLineOption locationOption(QStringLiteral("location"), QString(), QStringLiteral("PATH"));
    parser.addOption(locationOption);
    // parse() only returns false on an unknown option, where process() would end the program.
    parser.parse(arguments);
    Arguments found;
    const QString prefix = scheme + QLatin1Char(':');
    for (const QString &argument : parser.positionalArguments()) {
        // The colon in the prefix keeps a plain word that merely begins like the scheme from
        // counting as a link.
        if (argument.startsWith(prefix, Qt::CaseInsensitive)) {
            found.link = argument;
            break;
        }
    }
    if (parser.isSet(locationOption)) {
        found.location = parser.value(locationOption);
    }
    return found;
}

} // namespace

std::optional<ExternalLocation> linkIn(const QStringList &arguments, const QString &scheme)
{
    const Arguments found = parse(arguments, scheme);
    if (!found.link) {
        return std::nullopt;
    }
    return fromLink(*found.link, scheme);
}

std::optional<ExternalLocation> fromArguments(const QStringList &arguments, const QString &scheme)
{
    const Arguments found = parse(arguments, scheme);
    if (found.link) {
        return fromLink(*found.link, scheme);
    }
    if (found.location) {
        return ExternalLocation{*found.location, false};
    }
    return std::nullopt;
}

} // namespace lms::ExternalLocations
