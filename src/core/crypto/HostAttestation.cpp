/*
 * Converts host attestations between JSON text fields and checked binary fields. parsedFields
 * decodes each field in a fixed order and throws HostError at the first bad one. transcript passes
 * the decoded fields to HostWire, which builds the signed bytes.
 */
#include "core/crypto/HostAttestation.hpp"

#include "core/crypto/HostError.hpp"
#include "core/crypto/HostWire.hpp"

namespace aidra {

Bytes HostAttestationFields::transcript(ByteView sessionPublicKey) const {
    return HostWire::attestationTranscript(id, identity, sessionPublicKey, nonce, ts, forceAllowed, name);
}

HostAttestationFields HostAttestation::parsedFields() const {
    HostAttestationFields f;
    f.id = HostWire::uuidField(id, "id");
    // decodeField enforces exact sizes: identity 32, nonce 16 and sig 64 bytes.
    f.identity = HostWire::decodeField(identity, HostWire::identityLength, "identity");
    f.nonce = HostWire::decodeField(nonce, HostWire::nonceLength, "nonce");
    f.sig = HostWire::decodeField(sig, HostWire::signatureLength, "sig");
    // The limit applies to the name's byte count, not its characters, and is checked here before
    // any transcript is built.
    if (name.size() > HostWire::nameMaximum) throw HostError::nameTooLong(name.size());
    f.ts = ts;
    f.forceAllowed = forceAllowed;
    f.name = name;
    return f;
}

HostAttestation HostAttestation::readJSON(const JSONReader& r) {
    // Keys are read in field order; the JSON key "force_allowed" fills forceAllowed.
    return {
        r.get<std::string>("id"),
        r.get<std::string>("identity"),
        r.get<std::string>("nonce"),
        r.get<std::int64_t>("ts"),
        r.get<std::string>("sig"),
        r.get<bool>("force_allowed"),
        r.get<std::string>("name"),
    };
}

void HostAttestation::writeJSON(JSONWriter& w) const {
    w.put("id", id)
        .put("identity", identity)
        .put("nonce", nonce)
        .put("ts", ts)
        .put("sig", sig)
        .put("name", name)
        .put("force_allowed", forceAllowed);
}

}  // namespace aidra
