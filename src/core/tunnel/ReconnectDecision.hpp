#pragma once
#include <optional>
#include <string_view>

#include "core/session/SessionEnding.hpp"
#include "core/tunnel/TunnelFault.hpp"

namespace aidra {

// What a connection's end means for the host tunnel.
enum class CloseIntent {
    deliberate,   // a new attempt would not cure it: the tunnel ends
    interrupted,  // lost, or ended for a reason a new attempt may cure: reconnect if allowed
};

namespace closeIntent {
std::string_view rawValue(CloseIntent intent);
std::optional<CloseIntent> fromRawValue(std::string_view text);
inline bool reconnects(CloseIntent intent) { return intent == CloseIntent::interrupted; }
}  // namespace closeIntent

namespace ReconnectDecision {
// The verdict for what ended a connection (none: deliberate).
CloseIntent intent(const std::optional<TunnelFault>& fault);
CloseIntent intent(const SessionEnding& ending);
}  // namespace ReconnectDecision

}  // namespace aidra
