#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/proto/Bytes.hpp"

struct evp_cipher_ctx_st;

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. Every call writes into the caller's
// buffer, so that a sealed frame is assembled without extra copies; `out` may be the input
// itself (sealing or opening in place).
namespace aidra::AesGcm {

inline constexpr std::size_t keyLength = 32;
inline constexpr std::size_t nonceLength = 12;
inline constexpr std::size_t tagLength = 16;

// A cipher context keyed once and reused for every frame of one key: each call only sets
// the nonce. Not for concurrent use: the owner serialises its calls.
class Context {
public:
    // A key of another length leaves the context unusable: every call then fails.
    explicit Context(ByteView key) noexcept;
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Writes the ciphertext (plaintext.size() bytes) then the tag into out, which must hold
    // exactly plaintext.size() + tagLength bytes. False on any failure (wrong sizes included).
    [[nodiscard]] bool seal(ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out) noexcept;
    // Decrypts into out, which must hold exactly ciphertext.size() bytes. The library writes
    // plaintext before it checks the tag: on any failure out is wiped and false returned.
    [[nodiscard]] bool open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
                            std::span<std::uint8_t> out) noexcept;

private:
    evp_cipher_ctx_st* ctx_ = nullptr;
};

// One-off forms over a context made for the call.
[[nodiscard]] bool seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext,
                        std::span<std::uint8_t> out) noexcept;
[[nodiscard]] bool open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
                        std::span<std::uint8_t> out) noexcept;

}  // namespace aidra::AesGcm
