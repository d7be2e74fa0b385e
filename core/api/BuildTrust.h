#pragma once

#include <QSslConfiguration>

#include <optional>

namespace lms {

// The TLS trust of this build: the system's authorities plus LMS_EXTRA_CA_FILE (the embedded
// server's authority in development builds). Made on first use and kept: loading the TLS library
// and the authorities costs tens of milliseconds that the first window must not wait for.
QSslConfiguration buildTrust();
// The trust a caller chose, else the build's.
QSslConfiguration trustOrBuild(const std::optional<QSslConfiguration> &chosen);

} // namespace lms
