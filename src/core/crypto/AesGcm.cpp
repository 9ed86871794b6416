/*
 * Seals and opens with the GCM cipher from openssl::aes256Gcm through OpenSSL's EVP interface. A
 * Context schedules the key once. Each seal or open call then sets only the nonce, streams the
 * associated data and the text in int-sized chunks, and writes or checks the tag. Sealed output is
 * the ciphertext followed by the tag. open takes the tag separately and wipes its output on any
 * failure. The free functions build a one-shot Context for each call.
 */
#include "core/crypto/AesGcm.hpp"

#include <climits>

#include "core/crypto/OpenSslHandles.hpp"
#include "core/crypto/SecretBytes.hpp"

namespace aidra::AesGcm {

namespace {

// EVP takes int lengths; larger inputs are fed in chunks.
constexpr std::size_t maxChunk = std::size_t{INT_MAX} & ~std::size_t{15};

// An exception from the lookup becomes null, so the Context stays unusable and its calls return
// false rather than throw through noexcept.
const EVP_CIPHER* cipher() noexcept {
    try {
        return openssl::aes256Gcm();
    } catch (...) {
        return nullptr;
    }
}

// Feeds `in` through the cipher in int-sized chunks; a null `out` feeds associated data.
bool update(EVP_CIPHER_CTX* ctx, ByteView in, std::uint8_t* out) noexcept {
    while (!in.empty()) {
        // maxChunk is INT_MAX rounded down to a multiple of 16, so 2,147,483,632; a 3 GB input
        // goes through as one full chunk and then the remainder.
        const std::size_t chunk = in.size() < maxChunk ? in.size() : maxChunk;
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in.data(), static_cast<int>(chunk)) != 1) return false;
        // Associated data produces no output, so only real output advances the pointer.
        if (out != nullptr) out += written;
        in = in.subspan(chunk);
    }
    return true;
}

}  // namespace

Context::Context(ByteView key) noexcept {
    const EVP_CIPHER* c = cipher();
    // On a wrong key length or any failure ctx_ is left unset, and seal and open then return
    // false.
    if (c == nullptr || key.size() != keyLength) return;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return;
    // The key schedule is made once here; each frame then sets only its nonce.
    if (EVP_CipherInit_ex2(ctx, c, key.data(), nullptr, 1, nullptr) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    ctx_ = ctx;
}

Context::~Context() { EVP_CIPHER_CTX_free(ctx_); }

bool Context::seal(ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out) noexcept {
    // out must be exactly plaintext plus tag, for example 100 + tagLength bytes for 100 bytes of
    // plaintext.
    if (ctx_ == nullptr || nonce.size() != nonceLength || out.size() != plaintext.size() + tagLength) return false;
    // Null cipher and key keep the schedule made in the constructor; 1 selects encryption.
    if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 1, nullptr) != 1) return false;
    if (!update(ctx_, aad, nullptr) || !update(ctx_, plaintext, out.data())) return false;
    int written = 0;
    std::uint8_t* tag = out.data() + plaintext.size();
    // GCM writes no bytes here and only completes the tag, which is then copied right after the
    // ciphertext.
    if (EVP_CipherFinal_ex(ctx_, tag, &written) != 1) return false;
    return EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength), tag) == 1;
}

bool Context::open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
                   std::span<std::uint8_t> out) noexcept {
    // Wiping out on failure leaves no plaintext of a forged or damaged message to the caller.
    const auto fail = [&] {
        cleanse(out);
        return false;
    };
    if (ctx_ == nullptr || nonce.size() != nonceLength || tag.size() != tagLength || out.size() != ciphertext.size())
        return fail();
    // 0 selects decryption on the same context, so one Context can both seal and open under its
    // key.
    if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 0, nullptr) != 1) return fail();
    if (!update(ctx_, aad, nullptr) || !update(ctx_, ciphertext, out.data())) return fail();
    // The tag is only read by the library; the ctrl interface is not const-correct.
    if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength),
                            const_cast<std::uint8_t*>(tag.data())) != 1)
        return fail();
    int written = 0;
    // The tag is verified here; GCM writes nothing, so the end of out only serves as a pointer.
    if (EVP_CipherFinal_ex(ctx_, out.data() + out.size(), &written) != 1) return fail();
    return true;
}

bool seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out) noexcept {
    // Each call schedules the key afresh; a Context kept across frames does this once.
    return Context(key).seal(nonce, aad, plaintext, out);
}

bool open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
          std::span<std::uint8_t> out) noexcept {
    Context ctx(key);
    return ctx.open(nonce, aad, ciphertext, tag, out);
}

}  // namespace aidra::AesGcm
