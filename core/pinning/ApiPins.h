#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace lms {

// The pinned host and the SubjectPublicKeyInfo fingerprints it may present.
struct PinSet {
    // Compared as exact text with the host a connection was opened to.
    QString host;
    // SHA-256 of the DER SubjectPublicKeyInfo, 64 lowercase hexadecimal characters each.
    QList<QByteArray> pins;

    // The build settings: LMS_CERT_PIN for the host of LMS_API_BASE_URL.
    static PinSet fromBuildSettings();
};

// Certificate pinning for the API host. The check comes after the platform's own TLS
// validation and only narrows it: other hosts are left to that validation alone.
class ApiPins {
public:
    ApiPins() = delete;

    // The set in force for the whole process; starts as `PinSet::fromBuildSettings()`.
    static PinSet pinSet();
    static void setPinSet(PinSet pins);
    // The API client moves the pin to its new host when its base URL changes.
    static void setPinnedHost(const QString &host);

    static bool shouldPin(const QString &host);
    // True when the certificate's key is pinned. A malformed certificate is refused; errors
    // other than FormatError propagate.
    static bool allowsCertificate(QByteArrayView der);
    // The check for a connection to `host`; empty `der` means the server presented no certificate.
    static bool allowsConnection(const QString &host, QByteArrayView der);

    // Checks the peer of `reply` when its TLS handshake completes, before any request byte is
    // sent, and aborts the reply when the connection is refused. Every client of ours that may
    // reach the pinned host calls this on each reply.
    static void guard(QNetworkReply *reply);
    // The same check for every reply `manager` makes, present and future.
    static void guard(QNetworkAccessManager *manager);
    // True when `guard` aborted the reply: the failure is a "bad certificate".
    static bool refusedCertificate(const QNetworkReply *reply);
};

} // namespace lms
