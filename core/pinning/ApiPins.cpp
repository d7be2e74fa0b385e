/*
 * Restricts TLS connections to the pinned API host to known public keys. A guard connects the
 * encrypted signal to checkPeer, which has the peer certificate's key hashed through CertSpki and
 * aborts the reply when the hash is not in the process-wide set held by activePins. The refusal is
 * left as a property on the reply, so that refusedCertificate can later tell it from other
 * failures.
 */
#include "pinning/ApiPins.h"

#include "errors/Errors.h"
#include "lms/BuildConfig.h"
#include "pinning/CertSpki.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace lms {

namespace {

constexpr char kRefusedProperty[] = "lmsPinRefused";

// Runs when the reply's TLS handshake has completed, before any request byte is sent.
void checkPeer(QNetworkReply *reply)
{
    const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    const QByteArray der = peer.isNull() ? QByteArray() : peer.toDer();
    bool allowed = false;
    try {
        allowed = ApiPins::allowsConnection(reply->url().host(), der);
    } catch (...) {
        // A failure of the check itself never lets the connection through.
        allowed = false;
    }
    // The property is set before abort, because abort emits finished and its handlers may already
    // ask refusedCertificate. It also prevents a second abort when both the reply and its manager
    // are guarded.
    if (!allowed && !reply->property(kRefusedProperty).toBool()) {
        reply->setProperty(kRefusedProperty, true);
        reply->abort();
    }
}

PinSet &activePins()
{
    static PinSet pins = PinSet::fromBuildSettings();
    return pins;
}

} // namespace

PinSet PinSet::fromBuildSettings()
{
    PinSet set;
    const QUrl base(QString::fromUtf8(build::apiBaseUrl.data(), qsizetype(build::apiBaseUrl.size())));
    set.host = base.host();
    // An empty pin leaves the list empty: the API host is then refused rather than unpinned.
    if (!build::certPin.empty()) {
        set.pins.append(QByteArray(build::certPin.data(), qsizetype(build::certPin.size())));
    }
    return set;
}

PinSet ApiPins::pinSet()
{
    return activePins();
}

void ApiPins::setPinSet(PinSet pins)
{
    activePins() = std::move(pins);
}

void ApiPins::setPinnedHost(const QString &host)
{
    // Only the host changes; the pins carry over to it.
    activePins().host = host;
}

bool ApiPins::shouldPin(const QString &host)
{
    return host == activePins().host;
}

bool ApiPins::allowsCertificate(QByteArrayView der)
{
    QByteArray fingerprint;
    try {
        // The hash is lowercased but the stored pins are not, so a pin must be lowercase to match.
        fingerprint = CertSpki::sha256Hex(der).toLower();
    } catch (const FormatError &) {
        return false;
    }
    return activePins().pins.contains(fingerprint);
}

bool ApiPins::allowsConnection(const QString &host, QByteArrayView der)
{
    // Decided first, so a host that is not pinned passes even with an empty certificate.
    if (!shouldPin(host)) {
        return true;
    }
    if (der.isEmpty()) {
        return false;
    }
    return allowsCertificate(der);
}

void ApiPins::guard(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply] { checkPeer(reply); });
}

void ApiPins::guard(QNetworkAccessManager *manager)
{
    QObject::connect(manager, &QNetworkAccessManager::encrypted, manager, &checkPeer);
}

bool ApiPins::refusedCertificate(const QNetworkReply *reply)
{
    return reply != nullptr && reply->property(kRefusedProperty).toBool();
}

} // namespace lms
