/*
 * Wipes secret bytes before they are released or replaced, and compares secrets in constant time.
 */
#include "core/crypto/SecretBytes.hpp"

#include <openssl/crypto.h>

namespace aidra {

void cleanse(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void SecretBytes::wipe() noexcept {
    cleanse(bytes_);
    bytes_.clear();
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        // The old contents are cleansed first, so the bytes they held are overwritten before the
        // replacement.
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

bool operator==(const SecretBytes& a, const SecretBytes& b) {
    // Sizes are compared openly and only contents in constant time; two empty secrets are equal.
    return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace aidra
