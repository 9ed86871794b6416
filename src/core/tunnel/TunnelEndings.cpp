#include "core/tunnel/TunnelEndings.hpp"

#include "core/tunnel/TunnelError.hpp"

namespace aidra {

SessionEnding::ErrorMapping tunnelErrorRows() {
    return [](const std::exception& e) -> std::optional<SessionEnding> {
        const auto* t = dynamic_cast<const TunnelError*>(&e);
        if (!t) return std::nullopt;
        switch (t->kind()) {
            case TunnelError::Kind::closed:
                return SessionEnding::fromClose(t->code(), t->reason() ? std::optional<std::string_view>(*t->reason())
                                                                        : std::nullopt);
            case TunnelError::Kind::peerKeyInvalid: return SessionEnding::securityRefused(t->description());
            default: return SessionEnding::unknown(t->description());
        }
    };
}

SessionEnding sessionEndingFor(std::exception_ptr error) {
    return SessionEnding::fromError(error, tunnelErrorRows());
}

}  // namespace aidra
