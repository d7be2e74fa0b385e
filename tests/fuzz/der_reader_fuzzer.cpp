// libFuzzer target for the DER reader behind certificate pinning: every element is walked,
// constructed ones recursively, and the certificate path is run on the same bytes. Only
// FormatError may come out; anything else (a crash, a sanitizer report, another exception)
// is a finding.
#include "errors/Errors.h"
#include "pinning/ApiPins.h"
#include "pinning/CertSpki.h"
#include "pinning/DerReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void walk(QByteArrayView bytes, int depth)
{
    lms::DerReader reader(bytes);
    while (!reader.atEnd()) {
        const qsizetype before = reader.position();
        const lms::DerNode node = reader.readNode();
        // The views must lie inside the input and the position must move past the element.
        if (node.encoded.data() != bytes.data() + before || reader.position() != before + node.encoded.size()
            || node.content.data() + node.content.size() != node.encoded.data() + node.encoded.size()) {
            std::abort();
        }
        if ((node.tag & 0x20U) != 0 && depth < 32) {
            walk(node.content, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        walk(input, 0);
    } catch (const lms::FormatError &) {
    }
    try {
        const QByteArray spki = lms::CertSpki::extract(input);
        if (spki.isEmpty() || !input.contains(spki)) {
            std::abort();
        }
        if (lms::CertSpki::sha256Hex(input).size() != 64) {
            std::abort();
        }
    } catch (const lms::FormatError &) {
    }
    // Never throws: a malformed certificate is simply refused.
    lms::ApiPins::allowsCertificate(input);
    return 0;
}
