/*
 * Masks secrets in log messages before they reach the message handler that was installed earlier.
 * install puts handle in front and remembers the former handler in g_next; handle passes each
 * message through mask and on to that handler. mask first rewrites the addresses it finds, piece
 * by piece through maskUrl, and then runs three patterns over the whole text for credentials,
 * headers and named secrets.
 */
#include "diagnostics/LogRedaction.h"

#include <QRegularExpression>

#include <atomic>

namespace lms::LogRedaction {

namespace {

const QString kMask = QStringLiteral("…");

// A path segment that carries a token rather than a name: long, and digits among letters or
// hexadecimal, as payment authorities, signed-link and proxy tokens are.
bool looksLikeToken(const QString &segment)
{
    // Both patterns must match: introduction-to-algebra is long enough but has no digit and stays,
    // while a1b2c3d4e5f6a7b8 has 16 characters with digits and is masked.
    static const QRegularExpression tokenish(QStringLiteral(R"(^[A-Za-z0-9_\-.~%=+]{16,}$)"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return tokenish.match(segment).hasMatch() && digit.match(segment).hasMatch();
}

// Query values are kept only when they are short numbers (a lesson, a second, a page).
QString maskQuery(const QString &query)
{
    static const QRegularExpression shortNumber(QStringLiteral("^[0-9]{1,9}$"));
    QStringList pairs = query.split(QLatin1Char('&'));
    for (QString &pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (looksLikeToken(pair)) {
                pair = kMask;
            }
            continue;
        }
        const QString value = pair.mid(equals + 1);
        // The name stays readable and only the value is hidden: page=12 is kept, page=abc becomes
        // page=…, and a number of ten digits is masked too.
        if (!value.isEmpty() && !shortNumber.match(value).hasMatch()) {
            pair = pair.left(equals + 1) + kMask;
        }
    }
    return pairs.join(QLatin1Char('&'));
}

// Expects an address containing ://, which the pattern in mask guarantees.
QString maskUrl(const QString &url)
{
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    QString rest = url.mid(schemeEnd + 3);
    QString out = url.left(schemeEnd + 3);

    QString fragment;
    // The fragment is cut off before the query is looked for, because a question mark after the #
    // belongs to the fragment.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    QString query;
    bool hasQuery = false;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        query = rest.mid(question + 1);
        hasQuery = true;
        rest.truncate(question);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    const QString path = slash >= 0 ? rest.mid(slash) : QString();
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        authority = kMask + authority.mid(at);
    }
    out += authority;
    // The path's leading slash yields an empty first segment, so joining restores it.
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments) {
        if (looksLikeToken(segment)) {
            segment = kMask;
        }
    }
    out += segments.join(QLatin1Char('/'));
    if (hasQuery) {
        out += QLatin1Char('?') + maskQuery(query);
    }
    if (!fragment.isEmpty()) {
        out += QLatin1Char('#') + kMask;
    }
    return out;
}

// Atomic because Qt may call the handler from several threads while install writes it.
std::atomic<QtMessageHandler> g_next{nullptr};

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QtMessageHandler next = g_next.load();
    if (next != nullptr) {
        next(type, context, mask(message));
    }
}

} // namespace

QString mask(const QString &message)
{
    // Addresses end at white space, quotes and brackets, as Qt and our messages write them.
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>()\[\]{}]+)"));
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9_\-.~+/=]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression header(
        QStringLiteral(
            R"(\b(Authorization|X-Tarnik-Sign|X-Tarnik-Nonce|Cookie|Set-Cookie)(["']?\s*[:=]\s*["']?)[^\s"',]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The quotes and separator are captured and put back, so "token":"abc" becomes "token":"…".
    // This pass also covers addresses: code=1234 gets through maskQuery as a short number and is
    // masked here.
    static const QRegularExpression secretMember(
        QStringLiteral(
            R"(("?)\b(token|access_token|refresh_token|gate_secret|secret|authority|signature|sign|password|otp|code)\b("?\s*[:=]\s*"?)([^\s"&,;}]+))"),
        QRegularExpression::CaseInsensitiveOption);

    QString out;
    qsizetype last = 0;
    auto it = address.globalMatch(message);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(message).mid(last, m.capturedStart() - last);
        out += maskUrl(m.captured());
        last = m.capturedEnd();
    }
    out += QStringView(message).mid(last);
    // Must run before the header pattern, which masks a single word after the name. The other way
    // round, Authorization: Bearer abc would lose the word Bearer and keep abc.
    out.replace(bearer, QStringLiteral("\\1 ") + kMask);
    out.replace(header, QStringLiteral("\\1\\2") + kMask);
    out.replace(secretMember, QStringLiteral("\\1\\2\\3") + kMask);
    return out;
}

QtMessageHandler install()
{
    const QtMessageHandler previous = qInstallMessageHandler(handle);
    // Installed twice, the second must not hand messages to itself.
    if (previous != handle) {
        g_next.store(previous);
    }
    return g_next.load();
}

} // namespace lms::LogRedaction
