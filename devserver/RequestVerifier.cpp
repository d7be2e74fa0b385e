/*
 * Decides whether a request may proceed, and for whom. verify() first checks the headers, the
 * timestamp window and the key lookup. It then rebuilds the signed line through bodyForSign(),
 * canonicalLine() and sign(), and compares the result with the header. The nonces table is state
 * shared by calls: verify() adds to it once a signature matches, and pruneNonces() trims it. The
 * order of the checks decides which reason is reported and whether a nonce is used up.
 */
#include "RequestVerifier.h"

#include "ServerContext.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>

namespace lms::dev {

RequestVerifier::RequestVerifier(Database &db, QString installSecret)
    : m_db(db), m_installSecret(installSecret.toUtf8())
{
}

QByteArray RequestVerifier::bodyForSign(const Request &request)
{
    if (!request.isMultipart()) {
        return request.body;
    }
    QStringList texts;
    for (const MultipartPart &part : request.multipart()) {
        if (part.fileName) {
            // A file counts by its byte size and a text field by its UTF-16 length, so a
            // four-letter Persian value gives "name=4" although it takes eight bytes in UTF-8.
            // Contents are not part of the text, just names and sizes.
            texts.append(QStringLiteral("file:%1:%2").arg(part.name).arg(part.data.size()));
        } else {
            texts.append(QStringLiteral("%1=%2").arg(part.name).arg(QString::fromUtf8(part.data).size()));
        }
    }
    std::sort(texts.begin(), texts.end()); // QString compares by UTF-16 code units
    return texts.join(QLatin1Char('&')).toUtf8();
}

QByteArray RequestVerifier::canonicalLine(const QByteArray &ts, const QByteArray &nonce, const QByteArray &method,
                                          const QString &path, const QByteArray &signedBody)
{
    const QByteArray bodyHash = QCryptographicHash::hash(signedBody, QCryptographicHash::Sha256).toHex();
    // The signer must produce the same bytes: upper-case method, UTF-8 path and lower-case hex
    // hash. The first field is the literal "user", whichever client header was sent.
    return "user|" + ts + '|' + nonce + '|' + method.toUpper() + '|' + path.toUtf8() + '|' + bodyHash;
}

QByteArray RequestVerifier::sign(const QByteArray &key, const QByteArray &line)
{
    // Qt takes the message before the key, the reverse of this method's parameters.
    return QMessageAuthenticationCode::hash(line, key, QCryptographicHash::Sha256).toHex();
}

namespace {

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Differences pile up in diff instead of ending the loop, so the running time doesn't show
        // where the first mismatch is.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

RequestVerifier::Outcome reject(const QString &reason)
{
    RequestVerifier::Outcome outcome;
    outcome.reason = reason;
    return outcome;
}

} // namespace

RequestVerifier::Outcome RequestVerifier::verify(const Request &request, Access access)
{
    if (access == Access::Open) {
        // Open routes need no headers and use no nonce; the zeros mean no user and no session.
        return {true, {}, 0, 0};
    }
    const QByteArray client = request.header("x-tarnik-client");
    if (client != "user" && client != "admin") {
        return reject(QStringLiteral("missing or unknown X-Tarnik-Client"));
    }
    if (!request.header("user-agent").startsWith("TarnikLMS-")) {
        return reject(QStringLiteral("missing client User-Agent"));
    }
    const QByteArray ts = request.header("x-tarnik-ts");
    const QByteArray nonce = request.header("x-tarnik-nonce");
    const QByteArray signature = request.header("x-tarnik-sign");
    // Twelve digits at most keep toLongLong() below from overflowing, and signs are refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digits.match(QString::fromLatin1(ts)).hasMatch()) {
        return reject(QStringLiteral("missing or malformed X-Tarnik-Ts"));
    }
    if (!hex32.match(QString::fromLatin1(nonce)).hasMatch()) {
        return reject(QStringLiteral("missing or malformed X-Tarnik-Nonce"));
    }
    if (!hex64.match(QString::fromLatin1(signature)).hasMatch()) {
        return reject(QStringLiteral("missing or malformed X-Tarnik-Sign"));
    }
    // Negative means the request is old: -300 still passes, while -301 is rejected as 301 s old.
    const qint64 skew = ts.toLongLong() - nowSeconds();
    if (skew < -kClockWindowSeconds) {
        return reject(QStringLiteral("stale timestamp (%1 s old)").arg(-skew));
    }
    if (skew > kClockWindowSeconds) {
        return reject(QStringLiteral("timestamp %1 s in the future").arg(skew));
    }

    // The ids collected here reach the caller only on success, because reject() builds a fresh
    // Outcome.
    Outcome outcome;
    QByteArray key = m_installSecret;
    qint64 accessExpiresAt = 0;
    if (access == Access::SessionSigned) {
        const QByteArray authorization = request.header("authorization");
        if (!authorization.startsWith("Bearer ") || authorization.size() <= 7) {
            return reject(QStringLiteral("missing bearer token"));
        }
        // Expiry is read but not filtered on, so an expired token still goes through the signature
        // check and gets its own reason at the end.
        const auto session
            = m_db.one(QStringLiteral("SELECT id, user_id, gate_secret, access_expires_at FROM auth_sessions "
                                      "WHERE access_token = ? AND revoked = 0"),
                       {QString::fromLatin1(authorization.mid(7).trimmed())});
        if (!session) {
            return reject(QStringLiteral("unknown or revoked access token"));
        }
        key = session->value(QStringLiteral("gate_secret")).toString().toUtf8();
        outcome.sessionId = session->value(QStringLiteral("id")).toLongLong();
        outcome.userId = session->value(QStringLiteral("user_id")).toLongLong();
        accessExpiresAt = session->value(QStringLiteral("access_expires_at")).toLongLong();
    }

    QByteArray signedBody;
    try {
        signedBody = bodyForSign(request);
    } catch (const HttpError &) {
        return reject(QStringLiteral("multipart body cannot be read for the signature"));
    }
    const QByteArray expected = sign(key, canonicalLine(ts, nonce, request.method, request.path, signedBody));
    if (!constantTimeEquals(expected, signature)) {
        return reject(access == Access::SessionSigned ? QStringLiteral("bad signature (session gate secret)")
                                                      : QStringLiteral("bad signature (install secret)"));
    }
    // Checking and recording are one statement: a nonce already stored is ignored and changes no
    // row. It runs after the signature check so that a badly signed request can't use up a nonce.
    const bool fresh = m_db.exec(QStringLiteral("INSERT OR IGNORE INTO nonces (nonce, seen_at) VALUES (?, ?)"),
                                 {QString::fromLatin1(nonce), nowSeconds()})
                           .numRowsAffected()
        == 1;
    if (!fresh) {
        return reject(QStringLiteral("replayed nonce"));
    }
    if (access == Access::SessionSigned && accessExpiresAt <= nowSeconds()) {
        return reject(QStringLiteral("access token expired"));
    }
    outcome.ok = true;
    return outcome;
}

void RequestVerifier::pruneNonces()
{
    // A timestamp may be 300 s ahead when accepted and stays valid until 300 s after its time, so
    // a nonce matters for up to 600 s. Keeping it for 900 s leaves a margin.
    m_db.exec(QStringLiteral("DELETE FROM nonces WHERE seen_at < ?"), {nowSeconds() - 3 * kClockWindowSeconds});
}

} // namespace lms::dev
