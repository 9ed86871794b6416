/*
 * Reads and writes the relay's peer announcement, taking its texts raw. The display helpers derive
 * what the host shows: the operator name and the reason are cleaned and cut to maxTextLength only
 * when shown. The relay's capability list decides whether collaboration is forwarded.
 */
#include "core/session/PeerPayload.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/DisplayText.hpp"

namespace aidra {

// Absent capabilities mean no forwarding; the match is exact string equality with
// collaborationCapability.
bool PeerPayload::forwardsCollaboration(const std::optional<std::vector<std::string>>& relayCapabilities) {
    return relayCapabilities && std::find(relayCapabilities->begin(), relayCapabilities->end(),
                                          collaborationCapability) != relayCapabilities->end();
}

std::string PeerPayload::displayOperator() const {
    std::string clean = sanitizeDisplayText(operatorName, maxTextLength);
    // A name that cleans down to nothing shows the placeholder instead of an empty label.
    if (clean.empty()) return tr("(nom non communiqué)");
    return clean;
}

std::optional<std::string> PeerPayload::displayReason() const {
    if (!reason) return std::nullopt;
    std::string clean = sanitizeDisplayText(*reason, maxTextLength);
    if (clean.empty()) return std::nullopt;
    return clean;
}

PeerPayload PeerPayload::readJSON(const JSONReader& r) {
    PeerPayload p;
    p.sessionID = r.get<std::string>("session_id");
    p.pubkey = r.get<std::string>("pubkey");
    p.operatorName = r.get<std::string>("operator");
    p.relayCapabilities = r.getOptional<std::vector<std::string>>("relay_capabilities");
    p.forced = r.getOptional<bool>("forced");
    p.reason = r.getOptional<std::string>("reason");
    // Only the provider read is guarded, so any other malformed key still fails the whole
    // announcement.
    try {
        p.provider = r.getOptional<ProviderBrand>("provider");
    } catch (const ProtoJSONError&) {
        p.provider.reset();  // a bad provider is dropped, the announcement stands
    }
    return p;
}

void PeerPayload::writeJSON(JSONWriter& w) const {
    w.put("session_id", sessionID)
        .put("provider", provider)
        .put("pubkey", pubkey)
        .put("operator", operatorName)
        .put("relay_capabilities", relayCapabilities)
        .put("forced", forced)
        .put("reason", reason);
}

}  // namespace aidra
