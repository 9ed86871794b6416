#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace aidra {

using UuidBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of a UUID in its standard 36-character form (8-4-4-4-12 hexadecimal
// digits, either case), in textual order; none when the text does not parse.
std::optional<UuidBytes> uuidBytes(std::string_view text) noexcept;

}  // namespace aidra
