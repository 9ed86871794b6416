// The clear handshake payloads the host side and the relay read: hello, session and peer.
// The first byte chooses the reader; the rest is the payload.
#include <cstdlib>

#include "core/crypto/HostError.hpp"
#include "core/session/HelloPayload.hpp"
#include "core/session/PeerPayload.hpp"
#include "core/session/SessionPayload.hpp"
#include "FuzzRecord.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Needs the selector byte; the payload is everything after it, so a one-byte input gives an
    // empty payload.
    if (size == 0) return 0;
    const ByteView payload(data + 1, size - 1);
    try {
        // Selector mod 3: 5 gives 2, the peer payload.
        switch (data[0] % 3) {
            case 0: {
                const auto hello = ProtoJSON::decode<HelloPayload>(payload);
                fuzz::checkRoundTrip(hello);
                try {
                    (void)hello.mode();
                } catch (const HostError&) {
                    // mode() may refuse a hello with HostError only when both enrolmentCode and
                    // host are set; a refusal of any other hello aborts.
                    if (!(hello.enrolmentCode && hello.host)) std::abort();
                }
                break;
            }
            case 1: {
                const auto session = ProtoJSON::decode<SessionPayload>(payload);
                fuzz::checkRoundTrip(session);
                (void)session.isValidCode();
                // Whatever the JSON says, the decoded expiresIn must lie in 0 to maxExpiresIn.
                if (session.expiresIn < 0 || session.expiresIn > SessionPayload::maxExpiresIn) std::abort();
                // Every decoded sessionID, an empty one included, must have a non-empty display
                // form.
                if (SessionPayload::displayIdentifier(session.sessionID).empty()) std::abort();
                break;
            }
            default: {
                const auto peer = ProtoJSON::decode<PeerPayload>(payload);
                fuzz::checkRoundTrip(peer);
                // displayOperator must never be empty, and displayReason is either absent or
                // non-empty.
                if (peer.displayOperator().empty()) std::abort();
                if (auto reason = peer.displayReason(); reason && reason->empty()) std::abort();
                break;
            }
        }
    } catch (const ProtoJSONError&) {
    }
    return 0;
}
