/*
 * Wraps OpenSSL's raw-key Ed25519. Two helpers turn raw bytes into EVP_PKEY objects, returning
 * null for a wrong length or a key the library refuses, and every public function builds on them.
 * publicKey and sign throw CryptoError, invalidKey for a refused private key and library for a
 * failed call. verify folds every failure into false. The openssl::Pkey and openssl::MdCtx
 * wrappers own the handles, so an early throw or return releases them.
 */
#include "core/crypto/Ed25519.hpp"

#include "core/crypto/CryptoError.hpp"
#include "core/crypto/OpenSslHandles.hpp"
#include "core/crypto/SecureRandom.hpp"

namespace aidra::Ed25519 {

namespace {

openssl::Pkey privateKeyObject(ByteView raw) noexcept {
    // The length is checked before OpenSSL sees the buffer; nullptr converts to an empty Pkey,
    // which callers test with !key.
    if (raw.size() != privateKeyLength) return nullptr;
    return openssl::Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

openssl::Pkey publicKeyObject(ByteView raw) noexcept {
    if (raw.size() != publicKeyLength) return nullptr;
    return openssl::Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

openssl::Pkey requiredPrivateKey(ByteView raw, const char* operation) {
    openssl::Pkey key = privateKeyObject(raw);
    if (!key) throw CryptoError(CryptoError::Kind::invalidKey, operation);
    return key;
}

}  // namespace

// Any 32 random bytes form a valid Ed25519 seed, so the seed is used as drawn, with no check or
// retry.
SecretBytes generatePrivateKey() {
    SecretBytes seed(privateKeyLength);
    SecureRandom::fill(seed.span());
    return seed;
}

bool isValidPrivateKey(ByteView privateKey) noexcept { return privateKeyObject(privateKey) != nullptr; }

bool isValidPublicKey(ByteView publicKey) noexcept { return publicKeyObject(publicKey) != nullptr; }

Bytes publicKey(ByteView privateKey) {
    const openssl::Pkey key = requiredPrivateKey(privateKey, "Ed25519 public key");
    Bytes out(publicKeyLength);
    std::size_t length = out.size();
    // length is in/out: it enters as the buffer's capacity of 32 and must come back as 32, or the
    // call counts as failed.
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 || length != publicKeyLength)
        throw CryptoError(CryptoError::Kind::library, "Ed25519 public key");
    return out;
}

Bytes sign(ByteView privateKey, ByteView message) {
    const openssl::Pkey key = requiredPrivateKey(privateKey, "Ed25519 sign");
    openssl::MdCtx ctx(EVP_MD_CTX_new());
    Bytes signature(signatureLength);
    std::size_t length = signature.size();
    // The digest arguments are null because pure Ed25519 hashes internally; it is a one-shot
    // scheme, so the whole message goes through a single EVP_DigestSign call.
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signatureLength)
        throw CryptoError(CryptoError::Kind::library, "Ed25519 sign");
    return signature;
}

bool verify(ByteView publicKey, ByteView message, ByteView signature) noexcept {
    // A signature of the wrong size is rejected before any key object is built.
    if (signature.size() != signatureLength) return false;
    const openssl::Pkey key = publicKeyObject(publicKey);
    if (!key) return false;
    openssl::MdCtx ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace aidra::Ed25519
