/*
 * Fetches each algorithm once into a function-local static; the first call initialises it
 * thread-safely and later calls return the same pointer.
 */
#include "core/crypto/OpenSslHandles.hpp"

#include "core/crypto/CryptoError.hpp"

namespace aidra::openssl {

namespace {
template <typename T>
T* required(T* fetched, const char* name) {
    // A missing algorithm throws; because the static's initialisation then fails, the next call
    // tries the fetch again.
    if (fetched == nullptr) throw CryptoError(CryptoError::Kind::library, name);
    return fetched;
}
}  // namespace

const EVP_CIPHER* aes256Gcm() {
    static const EVP_CIPHER* cipher = required(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), "AES-256-GCM");
    return cipher;
}

const EVP_MD* sha256() {
    static const EVP_MD* md = required(EVP_MD_fetch(nullptr, "SHA256", nullptr), "SHA256");
    return md;
}

EVP_KDF* hkdf() {
    static EVP_KDF* kdf = required(EVP_KDF_fetch(nullptr, "HKDF", nullptr), "HKDF");
    return kdf;
}

}  // namespace aidra::openssl
