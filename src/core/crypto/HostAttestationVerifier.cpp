/*
 * Checks signed host transcripts and never throws. verify screens cheap conditions first (the
 * pinned identity, then the timestamp window, then key validity) before rebuilding the attestation
 * transcript and checking its signature. verifyEnrolment only validates the key and the signature.
 * Any transcript-building exception becomes Outcome::malformed.
 */
#include "core/crypto/HostAttestationVerifier.hpp"

#include <algorithm>

#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostWire.hpp"

namespace aidra::HostAttestationVerifier {

namespace {
bool withinSkew(std::int64_t now, std::int64_t ts) {
    std::int64_t age = 0;
    // The subtraction is done with overflow checking, so an extreme ts such as INT64_MIN counts as
    // stale instead of wrapping. With now=1000, ts=1120 gives age -120 and is accepted, while
    // ts=1121 gives -121 and is rejected.
    if (__builtin_sub_overflow(now, ts, &age)) return false;
    return age >= -maxClockSkew && age <= maxClockSkew;
}
}  // namespace

Outcome verify(const HostAttestationFields& fields, ByteView pinnedKey, ByteView hostID, ByteView sessionPublicKey,
               std::int64_t now) noexcept {
    // The comparison covers both length and bytes, so an identity of a different length is
    // notPinned.
    if (!std::ranges::equal(fields.identity, pinnedKey)) return Outcome::notPinned;
    if (!withinSkew(now, fields.ts)) return Outcome::staleTimestamp;
    if (!Ed25519::isValidPublicKey(pinnedKey)) return Outcome::malformed;
    try {
        // The transcript is rebuilt from the caller's hostID and pinnedKey, not from fields.id, so
        // an attestation carrying another id fails as badSignature.
        const Bytes transcript = HostWire::attestationTranscript(hostID, pinnedKey, sessionPublicKey, fields.nonce,
                                                                 fields.ts, fields.forceAllowed, fields.name);
        return Ed25519::verify(pinnedKey, transcript, fields.sig) ? Outcome::valid : Outcome::badSignature;
    } catch (...) {
        return Outcome::malformed;
    }
}

Outcome verifyEnrolment(ByteView identity, const Sha256::Digest& codeDigest, ByteView sessionID, bool forceAllowed,
                        std::string_view name, ByteView signature) noexcept {
    // Enrolment has no pinning or timestamp step; the identity is trusted only as far as its
    // signature checks out.
    if (!Ed25519::isValidPublicKey(identity)) return Outcome::malformed;
    try {
        const Bytes transcript = HostWire::enrolmentTranscript(codeDigest, identity, sessionID, forceAllowed, name);
        return Ed25519::verify(identity, transcript, signature) ? Outcome::valid : Outcome::badSignature;
    } catch (...) {
        return Outcome::malformed;
    }
}

std::string_view toString(Outcome outcome) noexcept {
    switch (outcome) {
        case Outcome::valid: return "valid";
        case Outcome::notPinned: return "notPinned";
        case Outcome::staleTimestamp: return "staleTimestamp";
        case Outcome::badSignature: return "badSignature";
        // malformed and any out-of-range value share the fallback return.
        case Outcome::malformed: break;
    }
    return "malformed";
}

}  // namespace aidra::HostAttestationVerifier
