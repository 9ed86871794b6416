/*
 * Holds an X25519 key in a shared OpenSSL handle freed by PkeyFree, so copies of a Keypair share
 * one key. The key comes either from fresh generation or from 32 raw private bytes. From it, the
 * raw or base64url public key is read, and sharedSecret derives a 32-byte agreement with a peer's
 * raw public key. Library failures throw CryptoError, while inputs the library refuses throw
 * ProtoError.
 */
#include "core/crypto/Keypair.hpp"

#include <openssl/crypto.h>

#include "core/crypto/CryptoError.hpp"
#include "core/crypto/OpenSslHandles.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {

Keypair::Keypair() {
    // The context is owned by PkeyCtx, so it is freed on every path, including the throw below.
    openssl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
        throw CryptoError(CryptoError::Kind::library, "X25519 keygen");
    // Ownership of the generated key passes to key_ only after all three steps succeed.
    key_.reset(key, openssl::PkeyFree{});
}

Keypair::Keypair(ByteView rawPrivateKey) {
    if (rawPrivateKey.size() != keyLength) throw ProtoError::badKeyLength();
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, rawPrivateKey.data(), rawPrivateKey.size());
    // Even a 32-byte input is reported as a bad key length if OpenSSL declines it.
    if (key == nullptr) throw ProtoError::badKeyLength();
    key_.reset(key, openssl::PkeyFree{});
}

Bytes Keypair::publicKeyRaw() const {
    Bytes out(keyLength);
    std::size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &length) != 1 || length != keyLength)
        throw CryptoError(CryptoError::Kind::library, "X25519 public key");
    return out;
}

std::string Keypair::publicKeyBase64URL() const { return Base64URL::encode(publicKeyRaw()); }

SecretBytes Keypair::sharedSecret(ByteView peerPublicKey) const {
    if (peerPublicKey.size() != keyLength) throw ProtoError::badKeyLength();
    const openssl::Pkey peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
    if (!peer) throw ProtoError::badKeyLength();
    const openssl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1)
        throw CryptoError(CryptoError::Kind::library, "X25519 derive");
    if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) throw ProtoError::badKeyLength();
    SecretBytes secret(keyLength);
    std::size_t length = secret.size();
    // The library refuses an all-zero result (a low-order peer key); check it ourselves too.
    static const std::uint8_t zeros[keyLength] = {};
    // A derive failure, a length other than 32 and an all-zero secret are all reported as a
    // non-contributory key; CRYPTO_memcmp compares in constant time.
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != keyLength ||
        CRYPTO_memcmp(secret.data(), zeros, keyLength) == 0)
        throw ProtoError::nonContributoryKey();
    return secret;
}

}  // namespace aidra
