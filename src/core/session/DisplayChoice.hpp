#pragma once
#include <cstdint>
#include <optional>

#include "core/proto/Bytes.hpp"

namespace aidra::DisplayChoice {

// Id the host side uses for its combined view of all displays, when it offers one.
inline constexpr std::uint8_t combinedView = 255;

// The setDisplay payload: one byte, the chosen display's id. None for an id outside
// 0 to 255, which cannot be chosen (a cut byte would pick another display).
std::optional<Bytes> encoded(std::int64_t displayID);
// The first byte; none for an empty payload. Bytes after the first are ignored.
std::optional<std::uint8_t> decode(ByteView payload);

}  // namespace aidra::DisplayChoice
