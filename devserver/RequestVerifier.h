#pragma once

#include "Database.h"
#include "Http.h"
#include "Router.h"

#include <QString>

namespace lms::dev {

// Checks a request as the platform does: default headers, timestamp within the window, the
// signature over the canonical line with the key the path calls for, a nonce never seen before,
// and on session paths a live bearer token. Written independently of the client's signing code.
class RequestVerifier {
public:
    static constexpr qint64 kClockWindowSeconds = 300;

    RequestVerifier(Database &db, QString installSecret);

    struct Outcome {
        bool ok = false;
        QString reason; // English, for the console
        qint64 userId = 0;
        qint64 sessionId = 0;
    };
    Outcome verify(const Request &request, Access access);

    // The bytes whose SHA-256 the canonical line carries: the body as sent, or for a multipart
    // form its sorted "name=length" and "file:name:bytes" texts joined by "&".
    static QByteArray bodyForSign(const Request &request);
    static QByteArray canonicalLine(const QByteArray &ts, const QByteArray &nonce, const QByteArray &method,
                                    const QString &path, const QByteArray &signedBody);
    static QByteArray sign(const QByteArray &key, const QByteArray &line);

    // Forgets nonces old enough that their timestamps are outside the window anyway.
    void pruneNonces();

private:
    Database &m_db;
    QByteArray m_installSecret;
};

} // namespace lms::dev
