#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The host's billing continuity proof, the optional "billing" member of the hello:
// its billing public key and an Ed25519 signature over billing label || billing session key.
struct BillingIdentityProof {
    static constexpr std::size_t sessionKeyLength = 32;
    using SessionKey = std::span<const std::uint8_t, sessionKeyLength>;

    std::string identity;   // base64url, 32-byte Ed25519 public key
    std::string signature;  // base64url, 64-byte signature

    friend bool operator==(const BillingIdentityProof&, const BillingIdentityProof&) = default;

    // The signed bytes: the 24-byte billing label (its NUL included), then the session key.
    static Bytes message(SessionKey billingSessionKey);
    // Signs with the raw 32-byte private key of the billing continuity key.
    // Throws CryptoError(invalidKey) for a key the library refuses.
    static BillingIdentityProof sign(ByteView privateKey, SessionKey billingSessionKey);
    // True when both fields are strict base64url of the right lengths and the signature holds.
    bool verifies(SessionKey billingSessionKey) const noexcept;

    static BillingIdentityProof readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
