/*
 * Decodes the relay's peer announcement: decode parses the bytes into a document, then readJSON
 * reads sessionID and pubkey with get and the other fields with getLenient.
 */
#include "console/viewer/ViewerPeerPayload.hpp"

namespace aidra {

ViewerPeerPayload ViewerPeerPayload::readJSON(const JSONReader& r) {
    ViewerPeerPayload p;
    p.provider = r.getLenient<ProviderBrand>(Keys::provider);
    p.sessionID = r.get<std::string>(Keys::sessionID);
    p.pubkey = r.get<std::string>(Keys::pubkey);
    p.operatorName = r.getLenient<std::string>(Keys::operatorName);
    p.relayCapabilities = r.getLenient<std::vector<std::string>>(Keys::relayCapabilities);
    p.forced = r.getLenient<bool>(Keys::forced);
    p.reason = r.getLenient<std::string>(Keys::reason);
    p.displays = r.getLenient<std::vector<DisplayDescriptor>>(Keys::displays);
    // An absent or null host leaves host unset; a host that fails with ProtoJSONError sets
    // hostMalformed instead of failing the whole payload.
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

}  // namespace aidra
