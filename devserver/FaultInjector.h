#pragma once

#include "Http.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class QTcpSocket;

namespace lms::dev {

// The ways a hostile network or a failing platform answers a request.
enum class FaultKind {
    ServerError, // 500 with the platform's error page text
    BadGateway, // 502 from a gateway in front of the platform, HTML body
    TruncatedBody, // the real answer cut in half, then the connection closed
    NotJson, // 200 with a captive portal's HTML page
    WrongShape, // the real answer with a member of the wrong type, missing, huge or nested deep
    SlowFirstByte, // the real answer after a long silence
    ConnectionReset, // the connection dropped before any answer
    ExpiredToken, // 401 as for a stale access token
};
inline constexpr int kFaultKindCount = 8;

const char *faultKindName(FaultKind kind);

struct FaultPlan {
    FaultKind kind;
    // Chooses among the variants of a kind (which wrong shape).
    quint64 variant;
};

// Picks, for each request to the API in arrival order, whether it is answered with a fault and
// which: the n-th request's choice depends only on the seed and n, so a run can be repeated.
// Everything else (pages of the payment gateway, public files) is never touched.
class FaultInjector {
public:
    FaultInjector(quint64 seed, double rate, int delayMs);

    // Counts the request and answers its fault, if any.
    std::optional<FaultPlan> next(const QByteArray &method, const QString &path, bool sessionRoute);

    // A fault that needs no real answer: the status-only answers and the token refusal.
    static bool answersWithoutRoute(FaultKind kind);
    static Response substitute(FaultKind kind);
    // Rewrites a real answer for the faults that corrupt it.
    static Response corrupt(const FaultPlan &plan, Response response);
    // Sends a response the server would otherwise write itself: slowly, cut short or not at all.
    // The socket is only touched while it exists; the server never waits for it.
    void deliver(const FaultPlan &plan, const Response &response, QTcpSocket *socket) const;

    [[nodiscard]] quint64 requests() const { return m_requests; }
    [[nodiscard]] quint64 injected() const { return m_injected; }
    // One line of totals for the log: requests, faults and each kind's count.
    [[nodiscard]] QString summary() const;

private:
    quint64 m_seed;
    double m_rate;
    int m_delayMs;
    quint64 m_requests = 0;
    quint64 m_injected = 0;
    std::array<quint64, kFaultKindCount> m_byKind{};
};

} // namespace lms::dev
