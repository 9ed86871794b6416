#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/proto/Bytes.hpp"

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. Both calls write into the
// caller's buffer so that a sealed frame is assembled without extra copies.
namespace aidra::AesGcm {

inline constexpr std::size_t keyLength = 32;
inline constexpr std::size_t nonceLength = 12;
inline constexpr std::size_t tagLength = 16;

// Writes the ciphertext (plaintext.size() bytes) then the tag into out, which must hold
// exactly plaintext.size() + tagLength bytes. False on any failure (wrong sizes included).
[[nodiscard]] bool seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext,
                        std::span<std::uint8_t> out) noexcept;

// Decrypts into out, which must hold exactly ciphertext.size() bytes. The library writes
// plaintext before it checks the tag: on any failure out is wiped and false returned.
[[nodiscard]] bool open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
                        std::span<std::uint8_t> out) noexcept;

}  // namespace aidra::AesGcm
