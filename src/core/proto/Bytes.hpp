/*
 * Aliases for owned and viewed bytes, with byte-for-byte conversions between texts and buffers.
 */
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string stringOf(ByteView b) { return std::string(b.begin(), b.end()); }

}  // namespace aidra
