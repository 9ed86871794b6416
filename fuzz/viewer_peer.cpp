// The console's reading of the relay's peer announcement, then host verification over it,
// once without pins and once with a pin store holding a fixed key. The requested host is
// fixed; the session key is the announced "pubkey", as in a session whose grant matched.
// fuzz-link: aidra_console_viewer
#include <cstdlib>
#include <memory>

#include "console/viewer/HostVerification.hpp"
#include "console/viewer/ViewerEnding.hpp"
#include "console/viewer/ViewerPeerPayload.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"

using namespace aidra;

namespace {

constexpr const char* kHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";

// The identity of the seed corpus's signing host: the Ed25519 key of 32 bytes of 7.
const Bytes& pinnedKey() {
    static const Bytes key = Ed25519::publicKey(Bytes(32, 7));
    return key;
}

const PinStore& pins() {
    static const PinStore store = [] {
        PinStore p(std::make_shared<InMemorySecretStore>());
        p.pin(pinnedKey(), kHostID);
        return p;
    }();
    return store;
}

void checkVerification(const ViewerPeerPayload& peer, const PinStore* store) {
    const Bytes sessionKey = Base64URL::decode(peer.pubkey).value_or(Bytes{});
    const HostCheck check = HostVerification::check(peer, kHostID, sessionKey, store);
    const HostVerdict& verdict = check.verdict;
    if (check.pinReadError) std::abort();
    if (verdict.kind() == HostVerdict::Case::invalid && verdict.reason().empty()) std::abort();
    if (verdict.kind() != HostVerdict::Case::invalid && !verdict.reason().empty()) std::abort();
    // Only a readable attestation signed by the pinned key for this session is verified.
    if (verdict.kind() == HostVerdict::Case::verified) {
        if (!store || !peer.host || peer.hostMalformed) std::abort();
        if (Base64URL::decode(peer.host->identity) != pinnedKey()) std::abort();
    }
    if (!store && (verdict.kind() == HostVerdict::Case::divergent || verdict.kind() == HostVerdict::Case::verified))
        std::abort();
    if (peer.hostMalformed && verdict.kind() != HostVerdict::Case::invalid) std::abort();
    if (check.journal().size() != 1) std::abort();
    if (verdict.isRefusal() && ViewerEnding::hostIdentity(verdict).message.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ViewerPeerPayload peer;
    try {
        peer = ViewerPeerPayload::decode(ByteView(data, size));
    } catch (const ProtoJSONError& e) {
        if (e.description().empty()) std::abort();
        return 0;
    }
    if (peer.host && peer.hostMalformed) std::abort();
    (void)peer.relayForwardsCollaboration();
    checkVerification(peer, nullptr);
    checkVerification(peer, &pins());
    return 0;
}
