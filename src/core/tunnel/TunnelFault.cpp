/*
 * Gives any fault a readable text: transport failures and caller step errors carry a description
 * field, while every other cause is an exception whose what() text is used.
 */
#include "core/tunnel/TunnelFault.hpp"

namespace aidra {

std::string TunnelFault::description() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, TransportFailure> || std::is_same_v<E, Other>) return e.description;
            else return e.what();
        },
        cause_);
}

}  // namespace aidra
