/*
 * Computes hashes, MACs, random bytes, hex and AES-GCM on QByteArray values through OpenSSL. Small
 * helpers adapt the pointer types, own the cipher context and check sizes before a raw pointer is
 * handed over. Wrong key or nonce sizes and failing primitives throw StateError, while input that
 * cannot be decoded or opened gives an empty optional. Sealing does not store the nonce in its
 * output, so the caller must keep it for opening.
 */
#include "crypto/Crypto.h"

#include "errors/Errors.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace lms::crypto {

namespace {

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const data() detaches a shared array first, so writing through this pointer leaves other
// copies unchanged.
unsigned char *bytesOf(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    // The buffer has room for the longest digest OpenSSL supports and is cut to the reported
    // length afterwards: 32 bytes for SHA-256, 20 for SHA-1.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytesOf(out), &length, md, nullptr) != 1) {
        throw StateError(QStringLiteral("digest failed"));
    }
    out.resize(static_cast<qsizetype>(length));
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newCipherContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw StateError(QStringLiteral("cipher context unavailable"));
    }
    return ctx;
}

// OpenSSL takes the key and nonce as bare pointers and reads 32 and 12 bytes from them, so a
// shorter array would be read past its end.
void requireGcmSizes(const QByteArray &key, const QByteArray &nonce)
{
    if (key.size() != kAesGcmKeySize || nonce.size() != kAesGcmNonceSize) {
        throw StateError(QStringLiteral("AES-GCM needs a 32-byte key and a 12-byte nonce"));
    }
}

} // namespace

QByteArray sha256(const QByteArray &data)
{
    return digest(EVP_sha256(), data);
}

QByteArray sha1(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), bytesOf(message),
             static_cast<size_t>(message.size()), bytesOf(out), &length)
        == nullptr) {
        throw StateError(QStringLiteral("HMAC failed"));
    }
    out.resize(static_cast<qsizetype>(length));
    return out;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytesOf(out), count) != 1) {
        throw StateError(QStringLiteral("secure random source failed"));
    }
    return out;
}

QByteArray toHex(const QByteArray &bytes)
{
    return bytes.toHex();
}

std::optional<QByteArray> fromHex(const QByteArray &hex)
{
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    // QByteArray::fromHex skips characters that are not hex digits, so they are refused here
    // first: 4g gives none and 0aFF gives two bytes. Empty input gives an empty array, not none.
    for (const char c : hex) {
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!isHex) {
            return std::nullopt;
        }
    }
    return QByteArray::fromHex(hex);
}

// GCM loses its protection when a nonce is used twice with the same key; nothing here detects
// that, so the caller must supply a fresh one.
QByteArray aes256GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext)
{
    requireGcmSizes(key, nonce);
    auto ctx = newCipherContext();
    QByteArray out(plaintext.size() + kAesGcmTagSize, Qt::Uninitialized);
    int written = 0;
    int finalLength = 0;
    // The chain stops at the first failing step. The tag can be fetched only after the final step
    // and goes right behind the ciphertext, so 5 bytes of plaintext give 21 bytes.
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) == 1
        && EVP_EncryptUpdate(ctx.get(), bytesOf(out), &written, bytesOf(plaintext), static_cast<int>(plaintext.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx.get(), bytesOf(out) + written, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAesGcmTagSize, bytesOf(out) + written + finalLength)
            == 1;
    if (!ok) {
        throw StateError(QStringLiteral("AES-GCM encryption failed"));
    }
    out.resize(written + finalLength + kAesGcmTagSize);
    return out;
}

std::optional<QByteArray> aes256GcmOpen(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag)
{
    requireGcmSizes(key, nonce);
    // Exactly 16 bytes pass this check: a tag with an empty ciphertext.
    if (ciphertextAndTag.size() < kAesGcmTagSize) {
        return std::nullopt;
    }
    const qsizetype cipherLength = ciphertextAndTag.size() - kAesGcmTagSize;
    QByteArray tag = ciphertextAndTag.right(kAesGcmTagSize);
    auto ctx = newCipherContext();
    QByteArray out(cipherLength, Qt::Uninitialized);
    int written = 0;
    int finalLength = 0;
    // The tag must be set before the final step, which is what verifies it. Until then the bytes
    // in out are unauthenticated, so they are returned only when the whole chain succeeds.
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) == 1
        && EVP_DecryptUpdate(ctx.get(), bytesOf(out), &written, bytesOf(ciphertextAndTag),
                             static_cast<int>(cipherLength))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAesGcmTagSize, bytesOf(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytesOf(out) + written, &finalLength) == 1;
    if (!ok) {
        return std::nullopt;
    }
    out.resize(written + finalLength);
    return out;
}

} // namespace lms::crypto
