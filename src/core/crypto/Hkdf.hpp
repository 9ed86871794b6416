#pragma once
#include <cstddef>

#include "core/crypto/SecretBytes.hpp"
#include "core/proto/Bytes.hpp"

// HKDF with SHA-256 (RFC 5869). Throws CryptoError when the library fails
// (including an expansion longer than 255 blocks).
namespace aidra::Hkdf {

inline constexpr std::size_t prkLength = 32;

SecretBytes extract(ByteView salt, ByteView inputKeyMaterial);
SecretBytes expand(ByteView prk, ByteView info, std::size_t length);
// extract then expand.
SecretBytes derive(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length);

}  // namespace aidra::Hkdf
