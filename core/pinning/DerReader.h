#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace lms {

// One element read from DER bytes. The views point into the reader's bytes and live as long
// as those bytes do.
struct DerNode {
    // The identifier byte taken whole: class, constructed bit and number together.
    std::uint8_t tag = 0;
    // The content octets.
    QByteArrayView content;
    // The whole element: identifier, length octets and content.
    QByteArrayView encoded;
};

// The minimal DER reader behind `CertSpki`: single-byte tags and definite lengths of at most
// four octets. Anything else, and any element running past the end, is a FormatError.
class DerReader {
public:
    explicit DerReader(QByteArrayView bytes) : m_bytes(bytes) { }

    // The next element; the position moves past it. Throws FormatError.
    DerNode readNode();

    [[nodiscard]] qsizetype position() const { return m_position; }
    [[nodiscard]] bool atEnd() const { return m_position >= m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};

} // namespace lms
