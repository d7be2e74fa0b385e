#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lms {

// Finds the SubjectPublicKeyInfo of a DER X.509 certificate and hashes it: the value a
// certificate pin is compared with.
class CertSpki {
public:
    CertSpki() = delete;

    // The whole subjectPublicKeyInfo element (identifier, length and content).
    // Throws FormatError when the certificate does not have the expected structure.
    static QByteArray extract(QByteArrayView der);

    // SHA-256 of `extract`, 64 lowercase hexadecimal characters. Throws FormatError.
    static QByteArray sha256Hex(QByteArrayView der);
};

} // namespace lms
