#pragma once
#include <concepts>
#include <string>
#include <utility>
#include <variant>

#include "core/channel/ChannelFault.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "core/session/SessionEnding.hpp"
#include "core/tunnel/TunnelError.hpp"

namespace aidra {

// The one error that ended a connection of the host tunnel, or the tunnel itself, as a
// value classified where it was born: an ending given by the host, a media failure, the
// tunnel's own error (a close received from the relay is TunnelError::closed with its code
// and reason), a protocol or JSON error of a received frame, a transport failure, or the
// error of a step the caller supplied. "No error" (a stop) is an empty optional.
class TunnelFault {
public:
    // An error of a caller-supplied step (the hello producer), known by its text.
    struct Other {
        std::string description;
    };
    using Cause = std::variant<SessionEnding, MediaUnavailable, TunnelError, ProtoError, ProtoJSONError,
                               TransportFailure, Other>;

    template <class E>
        requires std::constructible_from<Cause, E&&>
    TunnelFault(E&& error) : cause_(std::forward<E>(error)) {}  // NOLINT: implicit on purpose

    const Cause& cause() const noexcept { return cause_; }
    template <class E>
    const E* as() const noexcept {
        return std::get_if<E>(&cause_);
    }
    // The error's own text (fixed French texts for the protocol's and the tunnel's errors).
    std::string description() const;

private:
    Cause cause_;
};

}  // namespace aidra
