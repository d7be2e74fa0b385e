/*
 * Cuts the public key element out of a DER certificate and hashes it. extract opens the two outer
 * SEQUENCEs, then steps through the fields of the inner one in their fixed order, checking tags on
 * the way, until it reaches subjectPublicKeyInfo; a field skipped or read twice would shift those
 * after it.
 */
#include "pinning/CertSpki.h"

#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "pinning/DerReader.h"

namespace lms {

namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kExplicitVersion = 0xA0;

void expectTag(const DerNode &node, std::uint8_t tag, const char *field)
{
    if (node.tag != tag) {
        throw FormatError(QStringLiteral("Expected %1 tag 0x%2").arg(QLatin1String(field), QString::number(tag, 16)));
    }
}

} // namespace

QByteArray CertSpki::extract(QByteArrayView der)
{
    DerReader outer(der);
    const DerNode certificate = outer.readNode();
    if (certificate.tag != kSequence) {
        throw FormatError(QStringLiteral("Certificate is not a SEQUENCE"));
    }
    DerReader inCertificate(certificate.content);
    const DerNode tbs = inCertificate.readNode();
    if (tbs.tag != kSequence) {
        throw FormatError(QStringLiteral("tbsCertificate is not a SEQUENCE"));
    }

    DerReader fields(tbs.content);
    DerNode node = fields.readNode();
    // Version 1 certificates leave the explicit [0] version out and start at the serial number.
    if (node.tag == kExplicitVersion) {
        node = fields.readNode();
    }
    expectTag(node, kInteger, "serialNumber");
    expectTag(fields.readNode(), kSequence, "signature");
    expectTag(fields.readNode(), kSequence, "issuer");
    expectTag(fields.readNode(), kSequence, "validity");
    expectTag(fields.readNode(), kSequence, "subject");
    const DerNode spki = fields.readNode();
    expectTag(spki, kSequence, "subjectPublicKeyInfo");
    // Copied because the node's view lives only as long as the caller's bytes. The encoded form,
    // header included, is what gets hashed; the content alone would give a different fingerprint.
    return spki.encoded.toByteArray();
}

QByteArray CertSpki::sha256Hex(QByteArrayView der)
{
    // Depends on the key element alone, so a renewed certificate with the same key keeps its
    // fingerprint.
    return crypto::toHex(crypto::sha256(extract(der)));
}

} // namespace lms
