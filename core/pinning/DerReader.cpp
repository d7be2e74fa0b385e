/*
 * Reads one tag-length-value element at the current position, checking each bound before the bytes
 * behind it are touched, and then moves on; nested elements are read by giving a node's content to
 * another DerReader.
 */
#include "pinning/DerReader.h"

#include "errors/Errors.h"

namespace lms {

DerNode DerReader::readNode()
{
    // Sizes are compared in 64 bits so that a four-octet length can never wrap around.
    const auto n = static_cast<std::uint64_t>(m_bytes.size());
    const auto p = static_cast<std::uint64_t>(m_position);
    if (p >= n) {
        throw FormatError(QStringLiteral("Unexpected end of DER"));
    }
    const auto byteAt
        = [this](std::uint64_t index) { return static_cast<std::uint8_t>(m_bytes[static_cast<qsizetype>(index)]); };
    const std::uint8_t tag = byteAt(p);
    if (p + 1 >= n) {
        throw FormatError(QStringLiteral("Missing DER length"));
    }
    const std::uint8_t first = byteAt(p + 1);
    std::uint64_t i = p + 2;
    std::uint64_t length = 0;
    if ((first & 0x80U) != 0) {
        // Long form; indefinite lengths (count 0) and lengths beyond four octets are refused.
        const std::uint64_t count = first & 0x7FU;
        if (count == 0 || count > 4 || i + count > n) {
            throw FormatError(QStringLiteral("Invalid DER length"));
        }
        // Big-endian octets: for 30 82 01 0A, first is 0x82, count is 2 and length becomes 0x010A,
        // 266, so the whole element takes 270 bytes.
        for (std::uint64_t k = 0; k < count; ++k) {
            length = (length << 8U) | byteAt(i + k);
        }
        i += count;
    } else {
        length = first;
    }
    if (i + length > n) {
        throw FormatError(QStringLiteral("DER content overflows"));
    }
    DerNode node;
    node.tag = tag;
    node.content = m_bytes.sliced(static_cast<qsizetype>(i), static_cast<qsizetype>(length));
    node.encoded = m_bytes.sliced(static_cast<qsizetype>(p), static_cast<qsizetype>(i + length - p));
    // Moved only after the checks have passed, so a throw leaves the reader on the same element.
    m_position = static_cast<qsizetype>(i + length);
    return node;
}

} // namespace lms
