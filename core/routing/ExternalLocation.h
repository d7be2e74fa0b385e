#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lms {

// A location asked from outside the window: a start's `--location PATH`, or a link of the
// program's own URL scheme (tarnik-lms://courses/12?lesson=3&t=95) from a browser or a chat.
struct ExternalLocation {
    // Where to go. A refused link leads to the catalogue.
    QString location;
    // The link named no page of the program; the student is told so in one sentence.
    bool refused = false;

    bool operator==(const ExternalLocation &) const = default;
};

namespace ExternalLocations {

// What the student reads when a link names no page of the program.
QString refusedLinkMessage();

// The program's URL scheme: the bundle identifier without its first label, dots turned into
// hyphens (com.tarnik.lms gives tarnik-lms).
QString urlScheme();
QString schemeForBundleId(const QString &bundleId);

// Links go only to the pages a location names, with positive decimal ids; the course page
// keeps its numeric `lesson` and `t`, and everything else of the link is dropped. Anything
// else (another scheme, a user, a port, the login page, an unknown path, a bad id) is refused.
ExternalLocation fromLink(const QString &link, const QString &scheme = urlScheme());

// The link among a start's arguments (program name first), or none.
std::optional<ExternalLocation> linkIn(const QStringList &arguments, const QString &scheme = urlScheme());

// The link or `--location` among a start's arguments (program name first), or none. A link
// wins over `--location`; `--location` keeps the router's own rules.
std::optional<ExternalLocation> fromArguments(const QStringList &arguments, const QString &scheme = urlScheme());

} // namespace ExternalLocations

} // namespace lms
