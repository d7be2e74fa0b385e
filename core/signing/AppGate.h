#pragma once

#include "signing/RequestBody.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace lms {

// Ordered header list: the server reads the signing headers after the default ones.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What is hashed for a request's signature.
struct SignedBody {
    QByteArray bytes;
    bool multipart = false;
};

// Request signing: every request carries a timestamp, a nonce and an HMAC-SHA256 over
// "user|ts|nonce|METHOD|path|sha256(body)". Before a session exists the key is the install
// secret built into the program; afterwards it is the session's gate secret.
class AppGate {
public:
    AppGate() = delete;

    static HeaderList baseHeaders(const QString &client = QStringLiteral("user"));

    // The default headers of kind "user" followed by X-Tarnik-Ts, X-Tarnik-Nonce, X-Tarnik-Sign.
    // Throws StateError when the key it needs is missing.
    static HeaderList signedHeaders(const QByteArray &bodyBytes, const QString &method, const QString &path,
                                    const std::optional<QString> &gateSecret);

    static bool usesInstallSecret(const QString &path);
    // The encoded path of the full request URI, without its query; "/" when empty.
    static QString requestPath(const QUrl &fullUri);
    static SignedBody bodyForSign(const RequestBody &body);

    // The canonical line and its signature, exposed for the signing vectors.
    static QByteArray canonicalLine(qint64 ts, const QByteArray &nonce, const QString &method, const QString &path,
                                    const QByteArray &bodyBytes);
    static QByteArray sign(const QByteArray &keyText, const QByteArray &canonicalLine);

    // Fresh nonce: 32 lowercase hexadecimal characters from 16 secure random bytes.
    static QByteArray randomHex();

    // The install secret in force: this build's LMS_CLIENT_SECRET unless replaced.
    static QByteArray installSecret();
    static void setInstallSecret(const QByteArray &secret);
};

} // namespace lms
