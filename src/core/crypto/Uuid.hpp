#pragma once
// UUIDs: the one reader of UUID texts and the one maker of random UUIDs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/Hex.hpp"

namespace aidra {

using UuidBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of a UUID in its standard 36-character form (8-4-4-4-12 hexadecimal
// digits, either case), in textual order; none when the text does not parse.
std::optional<UuidBytes> uuidBytes(std::string_view text) noexcept;

// The standard 36-character form of 16 bytes.
std::string uuidText(const UuidBytes& bytes, LetterCase letters = LetterCase::lower);

// A random (version 4, RFC 4122 variant) UUID from the system's secure random source.
UuidBytes randomUuidBytes();
std::string randomUUID(LetterCase letters = LetterCase::lower);

// The lower-case form of a UUID text, or none when `text` is not a UUID.
std::optional<std::string> lowercaseUUID(std::string_view text);
// A UUID text already in its lower-case form.
bool isLowercaseUUID(std::string_view text);

}  // namespace aidra
