#include "console/viewer/ViewerPeerPayload.hpp"

#include <algorithm>

namespace aidra {

namespace {

// An optional field read leniently: any reading failure is an absent field.
template <JSONCodable T>
std::optional<T> lenient(const JSONReader& r, const char* key) {
    try {
        return r.getOptional<T>(key);
    } catch (const ProtoJSONError&) {
        return std::nullopt;
    }
}

}  // namespace

ViewerPeerPayload ViewerPeerPayload::readJSON(const JSONReader& r) {
    ViewerPeerPayload p;
    p.provider = lenient<ProviderBrand>(r, Keys::provider);
    p.sessionID = r.get<std::string>(Keys::sessionID);
    p.pubkey = r.get<std::string>(Keys::pubkey);
    p.operatorName = lenient<std::string>(r, Keys::operatorName);
    p.relayCapabilities = lenient<std::vector<std::string>>(r, Keys::relayCapabilities);
    p.forced = lenient<bool>(r, Keys::forced);
    p.reason = lenient<std::string>(r, Keys::reason);
    p.displays = lenient<std::vector<DisplayDescriptor>>(r, Keys::displays);
    if (r.contains(Keys::host) && !r.isNull(Keys::host)) {
        try {
            p.host = r.get<HostAttestation>(Keys::host);
        } catch (const ProtoJSONError&) {
            p.hostMalformed = true;
        }
    }
    return p;
}

ViewerPeerPayload ViewerPeerPayload::decode(ByteView payload) {
    const nlohmann::json document = ProtoJSON::parse(payload);
    return readJSON(JSONReader(document));
}

bool ViewerPeerPayload::relayForwardsCollaboration() const {
    return relayCapabilities && std::ranges::find(*relayCapabilities, std::string_view(PeerPayload::collaborationCapability)) !=
                                    relayCapabilities->end();
}

}  // namespace aidra
