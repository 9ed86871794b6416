#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/ProtoJSON.hpp"
#include "core/proto/ProviderBrand.hpp"

namespace aidra {

// The relay's clear peer announcement as the host side reads it. Nothing is cleaned
// or checked while decoding; the display helpers clean the texts.
struct PeerPayload {
    static constexpr std::size_t maxTextLength = 64;
    static constexpr const char* collaborationCapability = "collaboration_v1";

    std::string sessionID;
    std::optional<ProviderBrand> provider;  // dropped, not fatal, when it fails to read
    std::string pubkey;                     // base64url, 32-byte X25519 key of the other end
    std::string operatorName;               // "operator"
    std::optional<std::vector<std::string>> relayCapabilities;
    std::optional<bool> forced;
    std::optional<std::string> reason;

    friend bool operator==(const PeerPayload&, const PeerPayload&) = default;

    bool relayForwardsCollaboration() const { return forwardsCollaboration(relayCapabilities); }
    // "collaboration_v1" is among the relay's declared capabilities.
    static bool forwardsCollaboration(const std::optional<std::vector<std::string>>& relayCapabilities);
    bool isForced() const { return forced.value_or(false); }

    // The cleaned operator name, or the translated "(nom non communiqué)".
    std::string displayOperator() const;
    // The cleaned reason; none when absent or nothing is left.
    std::optional<std::string> displayReason() const;

    static PeerPayload readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
