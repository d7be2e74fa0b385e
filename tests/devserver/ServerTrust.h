#pragma once

#include "DevServerHarness.h"
#include "pinning/ApiPins.h"
#include "signing/AppGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>

// The client's trust in a running embedded server: its install secret, its key pinned (the pin
// lies beside its CA) and its CA beside the system's. For suites and benchmarks that link the core.
namespace lms::test {

// Signs with the server's install secret and pins its key; the reason when the pin is missing.
inline std::optional<QString> trustServer(const DevServerProcess &server)
{
    AppGate::setInstallSecret(server.installSecret().toUtf8());
    QFile pin(QFileInfo(server.caFile()).dir().filePath(QStringLiteral("pin.txt")));
    if (!pin.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no pin beside the server's CA");
    }
    ApiPins::setPinSet({QUrl(server.origin()).host(), {pin.readAll().trimmed()}});
    return std::nullopt;
}

// The system trust store plus the server's CA.
inline QSslConfiguration sslTrusting(const DevServerProcess &server)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(server.caFile(), QSsl::Pem));
    return config;
}

} // namespace lms::test
