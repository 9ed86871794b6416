#include "core/crypto/AesGcm.hpp"

#include <climits>

#include "core/crypto/OpenSslHandles.hpp"
#include "core/crypto/SecretBytes.hpp"

namespace aidra::AesGcm {

namespace {

// EVP takes int lengths; larger inputs are fed in chunks.
constexpr std::size_t maxChunk = std::size_t{INT_MAX} & ~std::size_t{15};

const EVP_CIPHER* cipher() noexcept {
    try {
        return openssl::aes256Gcm();
    } catch (...) {
        return nullptr;
    }
}

bool sizesValid(ByteView key, ByteView nonce) {
    return key.size() == keyLength && nonce.size() == nonceLength;
}

bool feedAad(EVP_CIPHER_CTX* ctx, ByteView aad, bool encrypt) {
    int written = 0;
    while (!aad.empty()) {
        const std::size_t chunk = aad.size() < maxChunk ? aad.size() : maxChunk;
        const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &written, aad.data(), static_cast<int>(chunk))
                               : EVP_DecryptUpdate(ctx, nullptr, &written, aad.data(), static_cast<int>(chunk));
        if (ok != 1) return false;
        aad = aad.subspan(chunk);
    }
    return true;
}

}  // namespace

bool seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out) noexcept {
    const EVP_CIPHER* c = cipher();
    if (c == nullptr || !sizesValid(key, nonce) || out.size() != plaintext.size() + tagLength) return false;
    openssl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), c, key.data(), nonce.data(), nullptr) != 1) return false;
    if (!feedAad(ctx.get(), aad, true)) return false;
    std::uint8_t* dst = out.data();
    while (!plaintext.empty()) {
        const std::size_t chunk = plaintext.size() < maxChunk ? plaintext.size() : maxChunk;
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), dst, &written, plaintext.data(), static_cast<int>(chunk)) != 1) return false;
        dst += written;
        plaintext = plaintext.subspan(chunk);
    }
    int written = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), dst, &written) != 1) return false;
    dst += written;
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength), dst) == 1;
}

bool open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
          std::span<std::uint8_t> out) noexcept {
    const auto fail = [&] {
        cleanse(out);
        return false;
    };
    const EVP_CIPHER* c = cipher();
    if (c == nullptr || !sizesValid(key, nonce) || tag.size() != tagLength || out.size() != ciphertext.size())
        return fail();
    openssl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), c, key.data(), nonce.data(), nullptr) != 1) return fail();
    if (!feedAad(ctx.get(), aad, false)) return fail();
    std::uint8_t* dst = out.data();
    while (!ciphertext.empty()) {
        const std::size_t chunk = ciphertext.size() < maxChunk ? ciphertext.size() : maxChunk;
        int written = 0;
        if (EVP_DecryptUpdate(ctx.get(), dst, &written, ciphertext.data(), static_cast<int>(chunk)) != 1)
            return fail();
        dst += written;
        ciphertext = ciphertext.subspan(chunk);
    }
    // The tag is only read by the library; the ctrl interface is not const-correct.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength),
                            const_cast<std::uint8_t*>(tag.data())) != 1)
        return fail();
    int written = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), dst, &written) != 1) return fail();
    return true;
}

}  // namespace aidra::AesGcm
