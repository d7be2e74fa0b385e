#pragma once

#include <QColor>
#include <QList>
#include <QtGlobal>

#include <array>

namespace lms {

// The colour strip over the video that identifies the signed-in account: a fixed header (14, 1),
// the lowest seven hexadecimal digits of the account id, least significant first, and a check
// digit, each shown as one of sixteen palette colours.
class LeakColorCode {
public:
    static constexpr int kLength = 10;

    static const std::array<QColor, 16> &palette();
    // Ten indices 0…15; a negative id is encoded as 0.
    static QList<int> encodeIndices(qint64 accountId);
    // The palette colours of encodeIndices, in the same order.
    static QList<QColor> encodeColors(qint64 accountId);
};

} // namespace lms
