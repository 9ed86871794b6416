// The attestation reader: JSON, then the strict field reading, then verification against
// the attested key. Only the reader's own errors may come out; what parses has exact lengths
// and rebuilds a transcript of the fixed length plus the name.
#include <cstdlib>

#include "core/crypto/HostAttestation.hpp"
#include "core/crypto/HostAttestationVerifier.hpp"
#include "core/crypto/HostError.hpp"
#include "core/crypto/HostWire.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HostAttestation attestation;
    try {
        attestation = ProtoJSON::decode<HostAttestation>(ByteView(data, size));
    } catch (const ProtoJSONError&) {
        return 0;
    }
    HostAttestationFields fields;
    try {
        fields = attestation.parsedFields();
    } catch (const HostError&) {
        return 0;
    }
    if (fields.id.size() != HostWire::idLength || fields.identity.size() != HostWire::identityLength ||
        fields.nonce.size() != HostWire::nonceLength || fields.sig.size() != HostWire::signatureLength)
        std::abort();
    const Bytes sessionKey(32, 0x22);
    if (fields.transcript(sessionKey).size() != HostWire::attestationFixedLength + fields.name.size()) std::abort();
    const auto outcome = HostAttestationVerifier::verify(fields, fields.identity, fields.id, sessionKey, fields.ts);
    if (outcome == HostAttestationVerifier::Outcome::notPinned ||
        outcome == HostAttestationVerifier::Outcome::staleTimestamp)
        std::abort();
    return 0;
}
