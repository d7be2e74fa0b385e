/*
 * Makes a chosen share of API requests fail in repeatable ways, so that a client's error handling
 * can be exercised. next numbers each API request and derives from the seed whether it fails, how,
 * and with which variant; the resulting plan then drives the other methods. substitute supplies
 * fixed answers, corrupt damages a real JSON body, and deliver writes to the socket itself where
 * the fault lies in timing or in the connection. The same seed, rate and order of requests give
 * the same faults again.
 */
#include "FaultInjector.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#endif

namespace lms::dev {

namespace {

// splitmix64: a well-mixed 64-bit value from any input, so nearby request numbers and seeds
// give unrelated choices.
quint64 mix(quint64 value)
{
    // Unsigned arithmetic wraps modulo 2^64, which the mixing depends on. Each step can be
    // inverted, so different inputs never give the same output.
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). For
// example 2^63 becomes 2^52 after the shift and gives 0.5. The result never reaches 1.
double unitInterval(quint64 value)
{
    return static_cast<double>(value >> 11) * 0x1.0p-53;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 206:
        return "Partial Content";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 422:
        return "Unprocessable Content";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    // Clients act on the number, so a generic phrase is enough for other codes.
    default:
        return "Status";
    }
}

// The length is passed separately from the body so that deliver can announce more bytes than it
// sends. Connection: close matches deliver, which ends the connection after the answer.
QByteArray head(const Response &response, qint64 contentLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\nConnection: close\r\n\r\n";
    return out;
}

Response html(int status, const QByteArray &page)
{
    return Response::bytes(page, "text/html; charset=utf-8", status);
}

// The first list or object held by a member, met depth first.
Json *firstContainerMember(Json &value)
{
    // A list or object held directly by this object is returned without looking inside it: in
    // {"a":1,"b":{"c":[]}} the result is b, not c. The pointer leads into value, so assigning
    // through it edits the document in place.
    if (value.is_object()) {
        for (auto &[key, member] : value.items()) {
            if (member.is_structured()) {
                return &member;
            }
        }
        for (auto &[key, member] : value.items()) {
            if (Json *found = firstContainerMember(member)) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (Json &item : value) {
            if (Json *found = firstContainerMember(item)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Searches depth first and takes signed and unsigned integers; floating-point numbers and booleans
// do not match. Like the helper above it returns a pointer into value, or null when there is none.
Json *firstInteger(Json &value)
{
    if (value.is_number_integer()) {
        return &value;
    }
    if (value.is_structured()) {
        for (Json &item : value) {
            if (Json *found = firstInteger(item)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Removes the first member of the innermost first object: an id, a title, a token.
bool dropFirstLeafMember(Json &value)
{
    if (value.is_object()) {
        // Nested containers are tried before this object's own members, so {"data":{"id":7}} loses
        // id and keeps data.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it->is_structured() && dropFirstLeafMember(*it)) {
                return true;
            }
        }
        // Reached when nothing below could lose a member, so the erased one may itself be a list:
        // {"ids":[1,2]} becomes {}. An empty object returns false and the search moves on to its
        // siblings.
        if (!value.empty()) {
            value.erase(value.begin());
            return true;
        }
    } else if (value.is_array()) {
        for (Json &item : value) {
            if (dropFirstLeafMember(item)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// These names label the counts in summary. With no default label, compilers can warn about an
// enumerator left out; the final return covers values outside the enum.
const char *faultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::ServerError:
        return "server-error";
    case FaultKind::BadGateway:
        return "bad-gateway";
    case FaultKind::TruncatedBody:
        return "truncated-body";
    case FaultKind::NotJson:
        return "not-json";
    case FaultKind::WrongShape:
        return "wrong-shape";
    case FaultKind::SlowFirstByte:
        return "slow-first-byte";
    case FaultKind::ConnectionReset:
        return "connection-reset";
    case FaultKind::ExpiredToken:
        return "expired-token";
    }
    return "unknown";
}

FaultInjector::FaultInjector(quint64 seed, double rate, int delayMs)
    : m_seed(seed), m_rate(rate), m_delayMs(delayMs) { }

// Returns a plan when this request should fail, and nothing otherwise. Paths outside /api/ leave
// before the counter moves, so fetching other files does not shift which API requests are hit.
std::optional<FaultPlan> FaultInjector::next(const QByteArray &method, const QString &path, bool sessionRoute)
{
    Q_UNUSED(method);
    if (!path.startsWith(QLatin1String("/api/"))) {
        return std::nullopt;
    }
    const quint64 n = ++m_requests;
    const quint64 draw = mix(m_seed ^ mix(n));
    // The draw is below 1, so a rate of 1 hits every API request and a rate of 0 hits none.
    if (unitInterval(draw) >= m_rate) {
        return std::nullopt;
    }
    // Mixed again because a draw that passed the test is confined to the low end of its range; the
    // kind and the variant each get a fresh value.
    const quint64 choice = mix(draw);
    // Needs the enumerators to run from 0 to kFaultKindCount - 1 without gaps; m_byKind is indexed
    // by the same numbers.
    auto kind = static_cast<FaultKind>(choice % kFaultKindCount);
    if (kind == FaultKind::ExpiredToken && !sessionRoute) {
        // Only a session's own requests carry an access token that can go stale.
        kind = FaultKind::ServerError;
    }
    // Counted after the replacement above, so the tally shows the kind actually used.
    ++m_injected;
    ++m_byKind[static_cast<size_t>(kind)];
    return FaultPlan{kind, mix(choice)};
}

// True for the kinds whose outcome does not depend on the real answer. Truncated, misshapen and
// delayed answers need a genuine response to work on.
bool FaultInjector::answersWithoutRoute(FaultKind kind)
{
    return kind == FaultKind::ServerError || kind == FaultKind::BadGateway || kind == FaultKind::NotJson
        || kind == FaultKind::ConnectionReset || kind == FaultKind::ExpiredToken;
}

Response FaultInjector::substitute(FaultKind kind)
{
    switch (kind) {
    case FaultKind::ServerError:
        return Response::message(500, QStringLiteral("Server Error"));
    case FaultKind::BadGateway:
        return html(502,
                    "<html><head><title>502 Bad Gateway</title></head><body><center><h1>502 Bad "
                    "Gateway</h1></center><hr><center>nginx</center></body></html>\r\n");
    // The status is 200, so a client that checks the status alone takes this page for a success,
    // as it would behind a Wi-Fi login portal.
    case FaultKind::NotJson:
        return html(200, "<!DOCTYPE html><html><body><form action=\"/login\">Wi-Fi login</form></body></html>");
    case FaultKind::ExpiredToken:
        return Response::message(401, QStringLiteral("نشست منقضی شده. دوباره وارد شوید."));
    // Also covers ConnectionReset, for which deliver sends no response at all.
    default:
        return Response::message(500, QStringLiteral("Server Error"));
    }
}

// Plans of other kinds pass through unchanged. Status and headers are kept, so the damage shows
// only once the client reads the body.
Response FaultInjector::corrupt(const FaultPlan &plan, Response response)
{
    if (plan.kind != FaultKind::WrongShape) {
        return response;
    }
    // The last argument turns parse exceptions off: text that is not JSON, an empty body included,
    // comes back as a discarded value to be tested below.
    Json body
        = Json::parse(response.body.constData(), response.body.constData() + response.body.size(), nullptr, false);
    if (body.is_discarded()) {
        // A binary answer (lesson media) has no shape to break: the gateway fails instead.
        return substitute(FaultKind::BadGateway);
    }
    switch (plan.variant % 5) {
    case 0: // a text where a list or an object belongs
        if (Json *member = firstContainerMember(body)) {
            *member = "[object Object]";
        } else {
            body = "ok";
        }
        break;
    case 1: // a member missing
        if (!dropFirstLeafMember(body)) {
            body = Json::object();
        }
        break;
    case 2: // an integer far beyond 64 bits
        if (Json *number = firstInteger(body)) {
            *number = 1e300;
        } else {
            body["data"] = 1e300;
        }
        break;
    case 3: // a whole answer of the wrong type
        // The old body survives as a string inside a list: {"id":1} becomes ["{\"id\":1}"].
        body = Json::array({body.dump()});
        break;
    default: { // nested far deeper than any record
        // Assembled as text, so no Json value of that depth has to be built, and returned here
        // because there is nothing left to dump.
        const std::string text = std::string(20000, '[') + body.dump() + std::string(20000, ']');
        Response out = response;
        out.body = QByteArray::fromStdString(text);
        return out;
    }
    }
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

// Handles the reset, truncated and delayed kinds; for others it returns without touching the
// socket, and the answer still has to be sent. The work left to timers needs a running event loop.
// The guard turns null if the socket is destroyed first.
void FaultInjector::deliver(const FaultPlan &plan, const Response &response, QTcpSocket *socket) const
{
    const QPointer<QTcpSocket> guard(socket);
    switch (plan.kind) {
    case FaultKind::ConnectionReset:
        // After the server has finished with this request: a reset, not a polite close.
        QTimer::singleShot(0, socket, [guard] {
            if (!guard) {
                return;
            }
#if defined(Q_OS_UNIX)
            // Lingering on with a timeout of zero makes the close discard unsent data and send a
            // TCP reset instead of the normal shutdown.
            const linger abortive{1, 0};
            ::setsockopt(static_cast<int>(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                         sizeof abortive);
#endif
            guard->abort();
        });
        return;
    case FaultKind::TruncatedBody: {
        // The header announces the full length: for a 100-byte body it says 100 while 50 bytes
        // follow, so the client sees the connection end too early.
        const qint64 full = response.contentLength.value_or(response.body.size());
        socket->write(head(response, full));
        socket->write(response.body.left(response.body.size() / 2));
        // disconnectFromHost waits for pending bytes to be written, so the first half still
        // reaches the client before the close.
        QTimer::singleShot(0, socket, [guard] {
            if (guard) {
                guard->disconnectFromHost();
            }
        });
        return;
    }
    case FaultKind::SlowFirstByte: {
        // A deep copy: media bodies point into a mapped file.
        const QByteArray bytes = head(response, response.contentLength.value_or(response.body.size()))
            + QByteArray(response.body.constData(), response.body.size());
        // Headers wait along with the body, so the client receives nothing until the delay is
        // over. It may hang up in the meantime, hence the state check before writing.
        QTimer::singleShot(m_delayMs, socket, [guard, bytes] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                guard->write(bytes);
                guard->disconnectFromHost();
            }
        });
        return;
    }
    default:
        return;
    }
}

// Kinds appear in enum order, those with a count of 0 included. The request total covers API paths
// only, since next counts no others.
QString FaultInjector::summary() const
{
    QString line = QStringLiteral("faults: %1 requests, %2 faults injected").arg(m_requests).arg(m_injected);
    for (size_t i = 0; i < m_byKind.size(); ++i) {
        line += QStringLiteral(", %1 %2").arg(QLatin1String(faultKindName(static_cast<FaultKind>(i)))).arg(m_byKind[i]);
    }
    return line;
}

} // namespace lms::dev
