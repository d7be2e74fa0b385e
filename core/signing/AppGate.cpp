/*
 * Computes the signing headers of a request. The caller reduces the URL with requestPath and the
 * body with bodyForSign, then passes both to signedHeaders, which picks the key by path, builds
 * the canonical line and appends its HMAC to the default headers. The only shared state is the
 * install secret, one value for the whole process.
 */
#include "signing/AppGate.h"

#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "lms/BuildConfig.h"

#include <QDateTime>

#include <algorithm>

namespace lms {

namespace {

QString withLeadingSlash(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

// Filled from the build's secret at first use; the reference is what lets setInstallSecret replace
// the value for later requests.
QByteArray &installSecretStorage()
{
    static QByteArray secret = QByteArray(build::clientSecret.data(), qsizetype(build::clientSecret.size()));
    return secret;
}

} // namespace

HeaderList AppGate::baseHeaders(const QString &client)
{
    const bool admin = client == QLatin1String("admin");
    return {
        {"Accept", "application/json"},
        {"User-Agent", admin ? "TarnikLMS-Admin/1.0" : "TarnikLMS-User/1.0"},
        {"X-Tarnik-Client", admin ? "admin" : "user"},
    };
}

// The four auth paths must match exactly, while anything below /tools/ffmpeg/ matches by prefix. A
// missing leading slash makes no difference.
bool AppGate::usesInstallSecret(const QString &path)
{
    const QString p = withLeadingSlash(path);
    static const QStringList installPaths = {
        QStringLiteral("/api/auth/bootstrap"),
        QStringLiteral("/api/auth/otp/send"),
        QStringLiteral("/api/auth/otp/verify"),
        QStringLiteral("/api/auth/refresh"),
    };
    return installPaths.contains(p) || p.startsWith(QLatin1String("/tools/ffmpeg/"));
}

QString AppGate::requestPath(const QUrl &fullUri)
{
    const QString path = fullUri.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : withLeadingSlash(path);
}

SignedBody AppGate::bodyForSign(const RequestBody &body)
{
    if (const auto *json = std::get_if<JsonBody>(&body)) {
        return {json->text, false};
    }
    // A form is signed by names and sizes, not contents. A field title with value abc and a file
    // doc of 10 bytes give file:doc:10&title=3. Field sizes count UTF-16 units, file sizes count
    // bytes.
    if (const auto *form = std::get_if<MultipartForm>(&body)) {
        QStringList parts;
        for (const FormField &field : form->fields) {
            parts << field.name + QLatin1Char('=') + QString::number(field.value.size());
        }
        for (const FormFile &file : form->files) {
            parts << QStringLiteral("file:") + file.name + QLatin1Char(':') + QString::number(file.bytes.size());
        }
        // Code-unit order, as QString's operator< compares.
        std::sort(parts.begin(), parts.end());
        return {parts.join(QLatin1Char('&')).toUtf8(), true};
    }
    // Without a body the signature covers the hash of zero bytes.
    return {};
}

QByteArray AppGate::canonicalLine(qint64 ts, const QByteArray &nonce, const QString &method, const QString &path,
                                  const QByteArray &bodyBytes)
{
    const QByteArray bodyHash = crypto::toHex(crypto::sha256(bodyBytes));
    return QByteArray("user") + '|' + QByteArray::number(ts) + '|' + nonce + '|' + method.toUpper().toUtf8() + '|'
        + withLeadingSlash(path).toUtf8() + '|' + bodyHash;
}

QByteArray AppGate::sign(const QByteArray &keyText, const QByteArray &canonicalLine)
{
    return crypto::toHex(crypto::hmacSha256(keyText, canonicalLine));
}

QByteArray AppGate::randomHex()
{
    return crypto::toHex(crypto::randomBytes(16));
}

QByteArray AppGate::installSecret()
{
    return installSecretStorage();
}

void AppGate::setInstallSecret(const QByteArray &secret)
{
    installSecretStorage() = secret;
}

HeaderList AppGate::signedHeaders(const QByteArray &bodyBytes, const QString &method, const QString &path,
                                  const std::optional<QString> &gateSecret)
{
    // The same normalised path chooses the key and enters the signature.
    const QString p = withLeadingSlash(path);
    QByteArray key;
    if (usesInstallSecret(p)) {
        key = installSecret();
        if (key.isEmpty()) {
            throw StateError(QStringLiteral("LMS_CLIENT_SECRET is not set in this build"));
        }
    } else {
        // An empty gate secret counts as missing, so nothing is signed with an empty key.
        if (!gateSecret || gateSecret->isEmpty()) {
            throw StateError(QStringLiteral("Session gate secret missing. Sign in again."));
        }
        key = gateSecret->toUtf8();
    }
    // The timestamp and nonce are taken once: the headers must carry the very values that were
    // signed.
    const qint64 ts = QDateTime::currentSecsSinceEpoch();
    const QByteArray nonce = randomHex();
    HeaderList headers = baseHeaders(QStringLiteral("user"));
    headers.append({"X-Tarnik-Ts", QByteArray::number(ts)});
    headers.append({"X-Tarnik-Nonce", nonce});
    headers.append({"X-Tarnik-Sign", sign(key, canonicalLine(ts, nonce, method, p, bodyBytes))});
    return headers;
}

} // namespace lms
