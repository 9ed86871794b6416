#pragma once
#include <cstddef>

#include "core/crypto/SecretBytes.hpp"
#include "core/proto/Bytes.hpp"

// Ed25519 (RFC 8032, pure, no context) over raw keys: a 32-byte private seed,
// a 32-byte public key, 64-byte signatures.
namespace aidra::Ed25519 {

inline constexpr std::size_t privateKeyLength = 32;
inline constexpr std::size_t publicKeyLength = 32;
inline constexpr std::size_t signatureLength = 64;

SecretBytes generatePrivateKey();
bool isValidPrivateKey(ByteView privateKey) noexcept;
bool isValidPublicKey(ByteView publicKey) noexcept;

// Both throw CryptoError(invalidKey) for a private key the library refuses.
Bytes publicKey(ByteView privateKey);
Bytes sign(ByteView privateKey, ByteView message);

// False for a wrong signature, a malformed signature or a key the library refuses.
bool verify(ByteView publicKey, ByteView message, ByteView signature) noexcept;

}  // namespace aidra::Ed25519
