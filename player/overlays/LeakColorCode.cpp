/*
 * Turns an account id into a list of palette positions by plain base-16 arithmetic, then looks
 * each position up in a fixed table of sixteen colours.
 */
#include "LeakColorCode.h"

namespace lms {

const std::array<QColor, 16> &LeakColorCode::palette()
{
    static const std::array<QColor, 16> colours{
        QColor(0x25, 0x63, 0xEB), QColor(0x16, 0xA3, 0x4A), QColor(0xEA, 0xB3, 0x08), QColor(0xDC, 0x26, 0x26),
        QColor(0x7C, 0x3A, 0xED), QColor(0x0F, 0x76, 0x6E), QColor(0xDB, 0x27, 0x77), QColor(0x92, 0x40, 0x0E),
        QColor(0x08, 0x91, 0xB2), QColor(0xEA, 0x58, 0x0C), QColor(0x4D, 0x7C, 0x0F), QColor(0xF4, 0x72, 0xB6),
        QColor(0x1E, 0x3A, 0x8A), QColor(0xA3, 0xE6, 0x35), QColor(0x33, 0x41, 0x55), QColor(0xF5, 0x9E, 0x0B),
    };
    return colours;
}

QList<int> LeakColorCode::encodeIndices(qint64 accountId)
{
    quint64 value = accountId < 0 ? 0 : static_cast<quint64>(accountId);
    QList<int> digits;
    int sum = 0;
    // Exactly seven rounds, zeros included, keep the length fixed: id 300 gives 12, 2, 1, 0, 0, 0,
    // 0 and the check digit 15. Ids that differ only above their low 28 bits give the same digits.
    for (int i = 0; i < 7; ++i) {
        const int digit = static_cast<int>(value % 16);
        digits.append(digit);
        sum += digit;
        value /= 16;
    }
    QList<int> indices{14, 1};
    indices.append(digits);
    indices.append(sum % 16);
    return indices;
}

QList<QColor> LeakColorCode::encodeColors(qint64 accountId)
{
    QList<QColor> colours;
    for (const int index : encodeIndices(accountId)) {
        colours.append(palette().at(static_cast<std::size_t>(index)));
    }
    return colours;
}

} // namespace lms
