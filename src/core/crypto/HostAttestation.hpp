#pragma once
#include <cstdint>
#include <string>

#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// An attestation with its binary fields read and their lengths checked.
struct HostAttestationFields {
    Bytes id;        // 16 UUID bytes
    Bytes identity;  // 32-byte Ed25519 public key
    Bytes nonce;     // 16 bytes
    std::int64_t ts = 0;
    Bytes sig;  // 64 bytes
    bool forceAllowed = false;
    std::string name;

    friend bool operator==(const HostAttestationFields&, const HostAttestationFields&) = default;

    // The attestation transcript of these fields for the host's session key. Throws HostError.
    Bytes transcript(ByteView sessionPublicKey) const;
};

// The host's signed statement of identity for one connection, as it travels in JSON.
struct HostAttestation {
    std::string id;        // host UUID text
    std::string identity;  // base64url, 32 bytes
    std::string nonce;     // base64url, 16 bytes
    std::int64_t ts = 0;   // Unix seconds
    std::string sig;       // base64url, 64 bytes
    bool forceAllowed = false;
    std::string name;

    friend bool operator==(const HostAttestation&, const HostAttestation&) = default;

    // Reads id, identity, nonce, sig, then checks the name's length; stops at the first failure.
    // Throws HostError.
    HostAttestationFields parsedFields() const;

    static HostAttestation readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
