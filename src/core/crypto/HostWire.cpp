/*
 * Decodes host wire fields and builds both signed transcripts byte for byte. decodeField and
 * uuidField turn text into checked bytes and throw HostError::malformed naming the field.
 * attestationTranscript and enrolmentTranscript check every length, then append the NUL-terminated
 * context and the fixed-size fields. Each ends with a trailer: the force flag, a big-endian 16-bit
 * name length and the name bytes. codeDigest hashes the enrolment code text with SHA-256.
 */
#include "core/crypto/HostWire.hpp"

#include <string>

#include "core/crypto/HostError.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/BE.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/text/TextChecks.hpp"

namespace aidra::HostWire {

namespace {

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void appendName(Bytes& out, bool forceAllowed, std::string_view name) {
    out.push_back(forceAllowed ? 0x01 : 0x00);
    // Both builders call checkName before this, so a name longer than nameMaximum never reaches
    // the cast. For example, forceAllowed with the name "PC" appends 01 00 02 50 43.
    BE::append(out, BE::u16(static_cast<std::uint16_t>(name.size())));
    out.insert(out.end(), name.begin(), name.end());
}

void checkName(std::string_view name) {
    if (name.size() > nameMaximum) throw HostError::nameTooLong(name.size());
}

}  // namespace

Bytes decodeField(std::string_view text, std::size_t length, std::string_view field) {
    // Any character outside the URL-safe alphabet is rejected before decoding.
    if (textChecks::containsNonBase64URLCharacter(text)) throw HostError::malformed(std::string(field));
    // Only URL-safe characters remain, so the lenient reader decodes exactly the strict form.
    auto decoded = Base64URL::decode(text);
    // A failed decode and a decoded length other than the expected one raise the same error.
    if (!decoded || decoded->size() != length) throw HostError::malformed(std::string(field));
    return std::move(*decoded);
}

Bytes uuidField(std::string_view text, std::string_view field) {
    const auto bytes = uuidBytes(text);
    if (!bytes) throw HostError::malformed(std::string(field));
    return Bytes(bytes->begin(), bytes->end());
}

Bytes attestationTranscript(ByteView id, ByteView identity, ByteView sessionPublicKey, ByteView nonce,
                            std::int64_t ts, bool forceAllowed, std::string_view name) {
    // Checks run in the order id, identity, session key, nonce, then name; the first failure
    // throws, and nothing is built before then.
    if (id.size() != idLength) throw HostError::malformed("id");
    if (identity.size() != identityLength) throw HostError::malformed("identity");
    if (sessionPublicKey.size() != sessionKeyLength) throw HostError::malformed("session_pubkey");
    if (nonce.size() != nonceLength) throw HostError::malformed("nonce");
    checkName(name);

    Bytes out;
    out.reserve(attestationFixedLength + name.size());
    append(out, DomainSeparation::bytes(DomainSeparation::attestationContext));
    append(out, id);
    append(out, identity);
    append(out, sessionPublicKey);
    append(out, nonce);
    // ts is reinterpreted as unsigned and written as 8 big-endian bytes; ts=1 gives 00 00 00 00 00
    // 00 00 01.
    BE::append(out, BE::u64(static_cast<std::uint64_t>(ts)));
    appendName(out, forceAllowed, name);
    return out;
}

Bytes enrolmentTranscript(const Sha256::Digest& codeDigest, ByteView identity, ByteView sessionID,
                          bool forceAllowed, std::string_view name) {
    if (identity.size() != identityLength) throw HostError::malformed("identity");
    if (sessionID.size() != idLength) throw HostError::malformed("session_id");
    checkName(name);

    Bytes out;
    append(out, DomainSeparation::bytes(DomainSeparation::enrolmentContext));
    // The code digest contributes the 32 bytes of SHA-256.
    append(out, codeDigest);
    append(out, identity);
    append(out, sessionID);
    appendName(out, forceAllowed, name);
    return out;
}

Sha256::Digest codeDigest(std::string_view code) {
    // The code's raw bytes are hashed as given, with no terminator and no normalisation.
    return Sha256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(code.data()), code.size()));
}

}  // namespace aidra::HostWire
