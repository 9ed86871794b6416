#pragma once
#include <memory>

#include "core/crypto/SecretBytes.hpp"
#include "core/proto/Bytes.hpp"

struct evp_pkey_st;

namespace aidra {

// An X25519 key pair, made fresh for each connection and kept in memory only.
// Copies share the same immutable key.
class Keypair {
public:
    static constexpr std::size_t keyLength = 32;

    // A fresh random private key. Throws CryptoError if the library fails.
    Keypair();
    // From 32 raw private-key bytes; another length or a refused key throws ProtoError::badKeyLength.
    explicit Keypair(ByteView rawPrivateKey);

    Bytes publicKeyRaw() const;
    // Unpadded base64url of the public key: the "pubkey" a side announces.
    std::string publicKeyBase64URL() const;

    // X25519 agreement with a peer's 32-byte public key.
    // Throws ProtoError::badKeyLength (not 32 bytes, refused) or ::nonContributoryKey (all-zero secret).
    SecretBytes sharedSecret(ByteView peerPublicKey) const;

private:
    std::shared_ptr<evp_pkey_st> key_;
};

}  // namespace aidra
