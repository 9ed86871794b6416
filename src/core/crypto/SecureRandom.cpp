/*
 * Fills buffers from OpenSSL's RAND_bytes, which takes an int length.
 */
#include "core/crypto/SecureRandom.hpp"

#include <climits>

#include <openssl/rand.h>

#include "core/crypto/CryptoError.hpp"

namespace aidra::SecureRandom {

void fill(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        // Requests are split at INT_MAX bytes; for example, 3 GiB is filled in two calls.
        const std::size_t chunk = out.size() < std::size_t{INT_MAX} ? out.size() : std::size_t{INT_MAX};
        if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1)
            throw CryptoError(CryptoError::Kind::library, "RAND_bytes");
        out = out.subspan(chunk);
    }
}

Bytes bytes(std::size_t count) {
    Bytes out(count);
    fill(out);
    return out;
}

}  // namespace aidra::SecureRandom
