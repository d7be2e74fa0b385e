#pragma once

#include <QString>

namespace lms {

// The things the student is told about outside the window; each has its own switch.
enum class NoticeKind {
    supportReply,
    meeting,
    installmentDue,
    installmentOverdue,
    paymentVerdict,
};

// One desktop notification: a short heading, one Persian sentence, and the location that
// activating it opens.
struct Notice {
    NoticeKind kind = NoticeKind::supportReply;
    QString heading;
    QString sentence;
    QString location;

    friend bool operator==(const Notice &, const Notice &) = default;
};

} // namespace lms
