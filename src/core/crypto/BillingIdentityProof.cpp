/*
 * Builds, signs and checks the billing continuity proof. message prefixes the NUL-terminated
 * billing label to the 32-byte session key. sign publishes the base64url public key derived from
 * the private key, together with a signature over that message. verifies decodes both fields
 * strictly and then checks the signature against the same rebuilt message. readJSON and writeJSON
 * map the two fields to the keys "identity" and "signature".
 */
#include "core/crypto/BillingIdentityProof.hpp"

#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostWire.hpp"
#include "core/proto/Base64URL.hpp"

namespace aidra {

Bytes BillingIdentityProof::message(SessionKey billingSessionKey) {
    const ByteView label = DomainSeparation::bytes(DomainSeparation::billingLabel);
    Bytes out;
    // The label is 24 bytes and the key is 32, so every message is exactly 56 bytes long.
    out.reserve(label.size() + billingSessionKey.size());
    out.insert(out.end(), label.begin(), label.end());
    out.insert(out.end(), billingSessionKey.begin(), billingSessionKey.end());
    return out;
}

BillingIdentityProof BillingIdentityProof::sign(ByteView privateKey, SessionKey billingSessionKey) {
    return {Base64URL::encode(Ed25519::publicKey(privateKey)),
            Base64URL::encode(Ed25519::sign(privateKey, message(billingSessionKey)))};
}

bool BillingIdentityProof::verifies(SessionKey billingSessionKey) const noexcept {
    // Any exception turns into false, keeping verifies noexcept, so a malformed proof counts as
    // unverified instead of escaping. This covers a HostError from decodeField, a bad length and
    // an allocation failure.
    try {
        const Bytes key = HostWire::decodeField(identity, Ed25519::publicKeyLength, "identity");
        const Bytes sig = HostWire::decodeField(signature, Ed25519::signatureLength, "sig");
        return Ed25519::verify(key, message(billingSessionKey), sig);
    } catch (...) {
        return false;
    }
}

BillingIdentityProof BillingIdentityProof::readJSON(const JSONReader& r) {
    return {r.get<std::string>("identity"), r.get<std::string>("signature")};
}

void BillingIdentityProof::writeJSON(JSONWriter& w) const { w.put("identity", identity).put("signature", signature); }

}  // namespace aidra
