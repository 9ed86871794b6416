/*
 * Writes each byte as two hexadecimal digits, the high half first, from a table chosen by case:
 * 0xA5 gives "a5" or "A5".
 */
#include "core/text/Hex.hpp"

namespace aidra {

std::string hexText(std::span<const std::uint8_t> bytes, LetterCase letters) {
    const char* digits = letters == LetterCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace aidra
