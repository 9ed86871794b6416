/*
 * Decides whether a session's host is the pinned machine. check reads the pin for the requested
 * host, turning a store failure into an error text and no pin. verdict then tests the attestation
 * in a fixed order, and any step can end with a verdict: unreadable, missing, host id mismatch,
 * field parsing, signature over this session's key, then a constant-time comparison with the pin.
 * journal turns the result into translated log lines.
 */
#include "console/viewer/HostVerification.hpp"

#include <cstdint>

#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostError.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

namespace HostVerification {

namespace {

HostVerdict unreadable() { return HostVerdict::invalid(tr("l’attestation relayée pour ce poste est illisible")); }

}  // namespace

HostVerdict verdict(const std::optional<HostAttestation>& attestation, bool attestationUnreadable,
                    std::string_view requestedHostID, ByteView sessionPublicKey, const std::optional<Bytes>& pinnedKey) {
    // A malformed attestation is refused before anything else, even when nothing is pinned.
    if (attestationUnreadable) return unreadable();
    if (!attestation) {
        // With neither attestation nor pin the host is merely absent; a pin without an attestation
        // is refused as invalid.
        if (!pinnedKey) return HostVerdict::absent();
        return HostVerdict::invalid(tr("aucune attestation relayée, alors qu’une clé est épinglée pour ce poste"));
    }
    const auto requested = uuidBytes(requestedHostID);
    const auto attested = uuidBytes(attestation->id);
    // Both ids are parsed as UUIDs and compared as bytes rather than as text; an id that does not
    // parse on either side counts as a mismatch.
    if (!requested || !attested || *requested != *attested)
        return HostVerdict::invalid(tr("l’attestation désigne un autre poste que celui demandé"));

    HostAttestationFields fields;
    try {
        fields = attestation->parsedFields();
    } catch (const HostError&) {
        return unreadable();
    }

    // Stays false unless the identity is a valid key and verification succeeds, so every failure
    // leads to the invalid verdict below.
    bool signatureHolds = false;
    if (Ed25519::isValidPublicKey(fields.identity)) {
        try {
            // The transcript contains this session's public key, so a signature made for another
            // session does not verify here.
            signatureHolds = Ed25519::verify(fields.identity, fields.transcript(sessionPublicKey), fields.sig);
        } catch (const HostError&) {
            signatureHolds = false;  // a session key that is not 32 bytes
        }
    }
    if (!signatureHolds) return HostVerdict::invalid(tr("la signature de l’attestation ne vérifie pas pour cette séance"));

    // Only a valid signature reaches the pin; with nothing pinned the host is unknown, not
    // verified.
    if (!pinnedKey) return HostVerdict::unknown();
    // Uses the constant-time comparison, so the time taken does not depend on how many leading
    // bytes match.
    return constantTimeEqual(*pinnedKey, fields.identity) ? HostVerdict::verified() : HostVerdict::divergent();
}

HostCheck check(const ViewerPeerPayload& peer, std::string_view requestedHostID, ByteView sessionPublicKey,
                const PinStore* pins) {
    std::optional<Bytes> pinned;
    std::optional<std::string> readError;
    // Without a store the pin stays none; any read failure becomes an error text and also leaves
    // it none.
    if (pins) {
        try {
            pinned = pins->pinnedKey(requestedHostID);
        } catch (const std::exception& e) {
            readError = e.what();
        } catch (...) {
            // Exceptions outside std::exception have no message, so a fixed French text stands in.
            readError = "erreur sans description";
        }
    }
    return {verdict(peer.host, peer.hostMalformed, requestedHostID, sessionPublicKey, pinned), std::move(readError)};
}

bool constantTimeEqual(ByteView a, ByteView b) noexcept {
    // Only a length difference returns early; when the lengths match, every byte pair is compared.
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    // Keeps the compiler from turning the loop into an early exit.
    asm volatile("" : "+r"(difference));
    return difference == 0;
}

}  // namespace HostVerification

std::vector<std::string> HostCheck::journal() const {
    std::vector<std::string> lines;
    // The keychain warning comes first, ahead of the verdict line it explains.
    if (pinReadError)
        lines.push_back(
            tr("⚠ trousseau illisible pour ce poste : son identité ne peut pas être vérifiée ({0}).", {*pinReadError}));
    // Every other verdict gives a warning line naming its case, e.g. divergent, or invalid with
    // its reason.
    if (verdict.kind() == HostVerdict::Case::verified)
        lines.push_back(tr("Identité du poste vérifiée contre la clé épinglée sur ce Mac."));
    else
        lines.push_back(tr("⚠ identité du poste non vérifiée : {0}", {verdict.journalName()}));
    return lines;
}

}  // namespace aidra
