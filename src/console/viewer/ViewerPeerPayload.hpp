#pragma once
// The relay's clear peer announcement as the console reads it. Only "session_id"
// and "pubkey" are required; any other field that is missing, null or malformed
// reads as absent without touching the others, and a host attestation that is
// present but unreadable is kept as a fact of its own (hostMalformed) so that
// verification refuses it instead of taking it for a missing one. Nothing is
// cleaned here: every text is the peer's and is shown only through RelayText.
//
//   auto peer = aidra::ViewerPeerPayload::decode(frame.payload);   // throws ProtoJSONError
//   if (!peer.host && !peer.hostMalformed) ...
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/HostAttestation.hpp"
#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/proto/ProviderBrand.hpp"
#include "core/session/DisplayDescriptor.hpp"
#include "core/session/PeerPayload.hpp"

namespace aidra {

struct ViewerPeerPayload {
    // The JSON keys, in the record's order.
    struct Keys {
        static constexpr const char* sessionID = "session_id";
        static constexpr const char* provider = "provider";
        static constexpr const char* pubkey = "pubkey";
        static constexpr const char* operatorName = "operator";
        static constexpr const char* relayCapabilities = "relay_capabilities";
        static constexpr const char* forced = "forced";
        static constexpr const char* reason = "reason";
        static constexpr const char* displays = "displays";
        static constexpr const char* host = "host";
    };

    std::string sessionID;
    std::optional<ProviderBrand> provider;
    std::string pubkey;  // the host's session public key, base64url
    std::optional<std::string> operatorName;
    std::optional<std::vector<std::string>> relayCapabilities;  // absent as a whole when one element is no text
    std::optional<bool> forced;
    std::optional<std::string> reason;
    std::optional<std::vector<DisplayDescriptor>> displays;  // absent as a whole when one element does not read
    std::optional<HostAttestation> host;
    bool hostMalformed = false;  // "host" present, not null, and not an attestation

    friend bool operator==(const ViewerPeerPayload&, const ViewerPeerPayload&) = default;

    // Throws ProtoJSONError for a payload that is not a JSON object and for a missing,
    // null or mistyped "session_id" or "pubkey", in that order.
    static ViewerPeerPayload readJSON(const JSONReader& r);
    // The payload of a peer frame. Throws ProtoJSONError.
    static ViewerPeerPayload decode(ByteView payload);

    // The relay forwards collaboration messages ("collaboration_v1" among its capabilities).
    bool relayForwardsCollaboration() const { return PeerPayload::forwardsCollaboration(relayCapabilities); }
};

}  // namespace aidra
