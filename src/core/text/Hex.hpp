#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace aidra {

enum class LetterCase { lower, upper };

// Two hexadecimal digits per byte, in order.
std::string hexText(std::span<const std::uint8_t> bytes, LetterCase letters = LetterCase::lower);

}  // namespace aidra
