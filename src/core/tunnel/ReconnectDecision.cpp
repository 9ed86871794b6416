/*
 * Converts close intents to and from their text, and maps each way a connection can end to whether
 * the host tunnel should reconnect. SessionEnding kinds follow a fixed table. A
 * TunnelError::closed is re-read as a SessionEnding from its code and reason. Other fault types
 * are classed by type alone.
 */
#include "core/tunnel/ReconnectDecision.hpp"


namespace aidra {

std::string_view closeIntent::rawValue(CloseIntent intent) {
    return intent == CloseIntent::deliberate ? "deliberate" : "interrupted";
}

// Text other than the two exact lowercase names returns none.
std::optional<CloseIntent> closeIntent::fromRawValue(std::string_view text) {
    if (text == "deliberate") return CloseIntent::deliberate;
    if (text == "interrupted") return CloseIntent::interrupted;
    return std::nullopt;
}

CloseIntent ReconnectDecision::intent(const SessionEnding& ending) {
    using K = SessionEnding::Kind;
    // An operator close, an expiry, an unavailable relay, a lost network or a consent timeout may
    // clear on a new attempt. Security, protocol, credit and identity refusals and normal ends do
    // not.
    switch (ending.kind()) {
        case K::unknown:
        case K::expired:
        case K::closedByOperator:
        case K::relayUnavailable:
        case K::consentTimedOut:
        case K::networkLost: return CloseIntent::interrupted;
        case K::securityRefused:
        case K::normal:
        case K::closedByClient:
        case K::protocolMismatch:
        case K::creditsExhausted:
        case K::fingerprintRejected:
        case K::hostIdentityRejected: return CloseIntent::deliberate;
    }
    // Reached only for a kind value outside the listed enumerators, which is treated as
    // deliberate.
    return CloseIntent::deliberate;
}

CloseIntent ReconnectDecision::intent(const std::optional<TunnelFault>& fault) {
    // No fault means a stop, so the tunnel does not reconnect.
    if (!fault) return CloseIntent::deliberate;
    return std::visit(
        [](const auto& e) -> CloseIntent {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SessionEnding>) return intent(e);
            else if constexpr (std::is_same_v<E, TunnelError>) {
                // Only a close received from the relay is read further, by the code and reason it
                // carried. Every other tunnel error ends the tunnel.
                if (e.kind() != TunnelError::Kind::closed) return CloseIntent::deliberate;
                const auto& r = e.reason();
                return intent(SessionEnding::fromClose(e.code(), r ? std::optional<std::string_view>(*r) : std::nullopt));
            } else if constexpr (std::is_same_v<E, MediaUnavailable> || std::is_same_v<E, ProtoError>) {
                return CloseIntent::deliberate;
            } else {
                // The network's failures, unreadable JSON and the caller's own errors.
                return CloseIntent::interrupted;
            }
        },
        fault->cause());
}

}  // namespace aidra
