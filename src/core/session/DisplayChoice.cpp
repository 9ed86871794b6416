#include "core/session/DisplayChoice.hpp"

namespace aidra::DisplayChoice {

Bytes encoded(std::uint8_t displayID) { return Bytes{displayID}; }

std::optional<std::uint8_t> decode(ByteView payload) {
    if (payload.empty()) return std::nullopt;
    return payload[0];
}

}  // namespace aidra::DisplayChoice
