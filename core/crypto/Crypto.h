#pragma once

#include <QByteArray>

#include <optional>

// Thin wrappers over OpenSSL's EVP interface: the one implementation of every hash,
// MAC, cipher and random source in the program.
namespace lms::crypto {

QByteArray sha256(const QByteArray &data);
QByteArray sha1(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);

// Bytes from the operating system's secure random source; throws StateError when it fails.
QByteArray randomBytes(int count);

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store.
void wipe(QByteArray &bytes);

// Lowercase hexadecimal of the bytes, two characters per byte.
QByteArray toHex(const QByteArray &bytes);
// Bytes spelled by pairs of hexadecimal characters; none for odd lengths or other characters.
std::optional<QByteArray> fromHex(const QByteArray &hex);

inline constexpr int kAesGcmKeySize = 32;
inline constexpr int kAesGcmNonceSize = 12;
inline constexpr int kAesGcmTagSize = 16;

// AES-256-GCM without associated data; the answer is ciphertext followed by the 16-byte tag.
QByteArray aes256GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext);
// Opens ciphertext followed by its tag; none when authentication fails or the input is short.
std::optional<QByteArray> aes256GcmOpen(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag);

} // namespace lms::crypto
