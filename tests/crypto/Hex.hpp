/*
 * Test helpers: hex turns pairs of hex digits of either case into bytes and throws
 * std::invalid_argument on any other character, and toBytes copies a ByteView into owned Bytes.
 */
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"

namespace aidra::test {

inline Bytes hex(std::string_view text) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("hex digit");
    };
    Bytes out;
    // Only whole pairs are read, so a trailing odd digit is skipped without an error.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return out;
}

inline Bytes toBytes(ByteView v) { return Bytes(v.begin(), v.end()); }

}  // namespace aidra::test
