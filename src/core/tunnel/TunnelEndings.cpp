/*
 * Translates the fault that ended the host tunnel into the SessionEnding reported by the host
 * runtime. It dispatches on the fault's variant, and a tunnel error is mapped by its kind through
 * a private helper.
 */
#include "core/tunnel/TunnelEndings.hpp"

namespace aidra {

namespace {

SessionEnding endingOf(const TunnelError& t) {
    switch (t.kind()) {
        case TunnelError::Kind::closed:
            // The relay's code and reason are passed on; an absent reason becomes none, not an
            // empty text.
            return SessionEnding::fromClose(t.code(),
                                            t.reason() ? std::optional<std::string_view>(*t.reason()) : std::nullopt);
        case TunnelError::Kind::peerKeyInvalid: return SessionEnding::securityRefused(t.description());
        // Covers every other kind, including unexpected messages, text frames, send queue overflow
        // and a missing session, as unknown with the French description.
        default: return SessionEnding::unknown(t.description());
    }
}

}  // namespace

SessionEnding sessionEndingFor(const std::optional<TunnelFault>& fault) {
    // No fault reports a normal ending.
    if (!fault) return SessionEnding::normal();
    return std::visit(
        [](const auto& e) -> SessionEnding {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SessionEnding>) return e;
            else if constexpr (std::is_same_v<E, TunnelError>) return endingOf(e);
            else if constexpr (std::is_same_v<E, TransportFailure>)
                return e.network ? SessionEnding::networkLost() : SessionEnding::unknown(e.description);
            else if constexpr (std::is_same_v<E, TunnelFault::Other>) return SessionEnding::unknown(e.description);
            // Protocol, JSON and media errors: the host's own table of endings.
            else return SessionEnding::fromError(e);
        },
        fault->cause());
}

}  // namespace aidra
