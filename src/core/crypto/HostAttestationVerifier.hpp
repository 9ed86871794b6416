#pragma once
#include <cstdint>
#include <string_view>

#include "core/crypto/HostAttestation.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/proto/Bytes.hpp"

namespace aidra {

// Complete checks of both signed transcripts. Never throws: every failure is an outcome.
namespace HostAttestationVerifier {

enum class Outcome { valid, notPinned, staleTimestamp, badSignature, malformed };

inline constexpr std::int64_t maxClockSkew = 120;  // seconds, both ways, ends included

// In order: identity must equal the pinned key, ts within maxClockSkew of now, the pinned
// key valid, then the signature over the transcript rebuilt with the expected host id.
Outcome verify(const HostAttestationFields& fields, ByteView pinnedKey, ByteView hostID, ByteView sessionPublicKey,
               std::int64_t now) noexcept;

Outcome verifyEnrolment(ByteView identity, const Sha256::Digest& codeDigest, ByteView sessionID, bool forceAllowed,
                        std::string_view name, ByteView signature) noexcept;

std::string_view toString(Outcome outcome) noexcept;

}  // namespace HostAttestationVerifier
}  // namespace aidra
