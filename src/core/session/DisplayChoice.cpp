/*
 * Encodes and decodes the one-byte display choice.
 */
#include "core/session/DisplayChoice.hpp"

namespace aidra::DisplayChoice {

std::optional<Bytes> encoded(std::int64_t displayID) {
    // E.g. 255 encodes to the single byte 0xFF, while 256 gives none rather than wrapping to 0.
    if (displayID < 0 || displayID > 255) return std::nullopt;
    return Bytes{static_cast<std::uint8_t>(displayID)};
}

std::optional<std::uint8_t> decode(ByteView payload) {
    if (payload.empty()) return std::nullopt;
    return payload[0];
}

}  // namespace aidra::DisplayChoice
