#pragma once
#include <optional>

#include "core/session/SessionEnding.hpp"
#include "core/tunnel/TunnelFault.hpp"

namespace aidra {

// The ending that the host-side runtime reports for what ended its tunnel (none: normal):
// a close from the relay is read by its code and reason, an unreadable peer key refuses
// the session for security, any other tunnel error is unknown with its description, a
// network failure is a lost network.
SessionEnding sessionEndingFor(const std::optional<TunnelFault>& fault);

}  // namespace aidra
