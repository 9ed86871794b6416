#include "core/tunnel/ReconnectDecision.hpp"

#include "core/proto/ProtoError.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "core/tunnel/TunnelError.hpp"

namespace aidra {

std::string_view closeIntent::rawValue(CloseIntent intent) {
    return intent == CloseIntent::deliberate ? "deliberate" : "interrupted";
}

std::optional<CloseIntent> closeIntent::fromRawValue(std::string_view text) {
    if (text == "deliberate") return CloseIntent::deliberate;
    if (text == "interrupted") return CloseIntent::interrupted;
    return std::nullopt;
}

CloseIntent ReconnectDecision::intent(const SessionEnding& ending) {
    using K = SessionEnding::Kind;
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
    return CloseIntent::deliberate;
}

CloseIntent ReconnectDecision::intent(const std::exception& error) {
    if (const auto* ending = dynamic_cast<const SessionEnding*>(&error)) return intent(*ending);
    if (dynamic_cast<const MediaUnavailable*>(&error)) return CloseIntent::deliberate;
    if (const auto* t = dynamic_cast<const TunnelError*>(&error)) {
        if (t->kind() != TunnelError::Kind::closed) return CloseIntent::deliberate;
        const auto& r = t->reason();
        return intent(SessionEnding::fromClose(t->code(), r ? std::optional<std::string_view>(*r) : std::nullopt));
    }
    if (dynamic_cast<const ProtoError*>(&error)) return CloseIntent::deliberate;
    return CloseIntent::interrupted;
}

CloseIntent ReconnectDecision::intent(std::exception_ptr error) {
    if (!error) return CloseIntent::deliberate;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return intent(e);
    } catch (...) {
        return CloseIntent::interrupted;
    }
}

}  // namespace aidra
