#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/proto/Bytes.hpp"

// The two signed transcripts of a host and the strict reading of their binary fields.
//
// Attestation: context(33) id(16) identity(32) session key(32) nonce(16) ts(8, signed BE)
//              forceAllowed(1) n(2, BE) name(n)
// Enrolment:   context(31) code digest(32) identity(32) session id(16) forceAllowed(1) n(2, BE) name(n)
namespace aidra::HostWire {

inline constexpr std::size_t idLength = 16;
inline constexpr std::size_t identityLength = 32;
inline constexpr std::size_t sessionKeyLength = 32;
inline constexpr std::size_t nonceLength = 16;
inline constexpr std::size_t signatureLength = 64;
inline constexpr std::size_t nameMaximum = 65'535;
inline constexpr std::size_t attestationFixedLength = DomainSeparation::attestationContext.size() + 107;
inline constexpr std::size_t enrolmentFixedLength = DomainSeparation::enrolmentContext.size() + 83;
static_assert(attestationFixedLength == 140 && enrolmentFixedLength == 114);

// Strict unpadded base64url of exactly `length` bytes: only A-Z a-z 0-9 - _ are allowed.
// Throws HostError::malformed(field).
Bytes decodeField(std::string_view text, std::size_t length, std::string_view field);
// The 16 bytes of a UUID text; throws HostError::malformed(field).
Bytes uuidField(std::string_view text, std::string_view field);

// Checks id, identity, session key ("session_pubkey"), nonce, then the name's length.
// Throws HostError.
Bytes attestationTranscript(ByteView id, ByteView identity, ByteView sessionPublicKey, ByteView nonce,
                            std::int64_t ts, bool forceAllowed, std::string_view name);
// Checks identity, session id ("session_id"), then the name's length. Throws HostError.
Bytes enrolmentTranscript(const Sha256::Digest& codeDigest, ByteView identity, ByteView sessionID,
                          bool forceAllowed, std::string_view name);

// SHA-256 of the enrolment code's UTF-8 bytes.
Sha256::Digest codeDigest(std::string_view code);

}  // namespace aidra::HostWire
