/*
 * Hashes a byte view in one EVP_Digest call with the process-wide SHA-256; a failure, or a digest
 * that is not 32 bytes long, throws CryptoError.
 */
#include "core/crypto/Sha256.hpp"

#include "core/crypto/CryptoError.hpp"
#include "core/crypto/OpenSslHandles.hpp"

namespace aidra::Sha256 {

Digest hash(ByteView data) {
    Digest out{};
    unsigned int written = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &written, openssl::sha256(), nullptr) != 1 ||
        written != out.size())
        throw CryptoError(CryptoError::Kind::library, "SHA-256");
    return out;
}

}  // namespace aidra::Sha256
