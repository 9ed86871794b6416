/*
 * Parses, formats and generates UUIDs. Text is read into 16 bytes by uuidBytes and written back by
 * uuidText, and the lower-case helpers round-trip through both.
 */
#include "core/crypto/Uuid.hpp"

#include "core/crypto/SecureRandom.hpp"

namespace aidra {

namespace {
int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<UuidBytes> uuidBytes(std::string_view text) noexcept {
    // Only the 36-character hyphenated form is accepted; braces, a URN prefix or the bare 32-digit
    // form fail this length test.
    if (text.size() != 36) return std::nullopt;
    UuidBytes out{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Hyphens sit at fixed offsets 8, 13, 18 and 23, and every other pair is two hex digits,
        // giving 4+2+2+2+6 = 16 bytes; i+1 never passes index 35.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[byte++] = static_cast<std::uint8_t>((hi << 4) | lo);
        i += 2;
    }
    return out;
}

std::string uuidText(const UuidBytes& b, LetterCase letters) {
    const std::span<const std::uint8_t> all(b);
    return hexText(all.subspan(0, 4), letters) + "-" + hexText(all.subspan(4, 2), letters) + "-" +
           hexText(all.subspan(6, 2), letters) + "-" + hexText(all.subspan(8, 2), letters) + "-" +
           hexText(all.subspan(10, 6), letters);
}

UuidBytes randomUuidBytes() {
    UuidBytes b{};
    SecureRandom::fill(b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // Byte 8 keeps its low six bits and gets the top bits 10.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return b;
}

std::string randomUUID(LetterCase letters) { return uuidText(randomUuidBytes(), letters); }

std::optional<std::string> lowercaseUUID(std::string_view text) {
    const auto bytes = uuidBytes(text);
    if (!bytes) return std::nullopt;
    return uuidText(*bytes);
}

bool isLowercaseUUID(std::string_view text) {
    const auto bytes = uuidBytes(text);
    // Lower-case means the text equals its own reformatted lower-case form, so any upper-case hex
    // digit fails.
    return bytes && uuidText(*bytes) == text;
}

}  // namespace aidra
