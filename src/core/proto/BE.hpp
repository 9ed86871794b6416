/*
 * Converts unsigned integers to and from big-endian byte order. The u16, u32 and u64 builders
 * return fixed arrays with the most significant byte first. The read helpers rebuild a value from
 * a view at a given offset. append copies a built array onto the end of a buffer, as in
 * BE::append(out, BE::u32(n)).
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/proto/Bytes.hpp"

namespace aidra {

// Big-endian integers for frames, payloads, nonces and transcripts.
// The read helpers never check bounds: every caller checks the length first.
namespace BE {

inline std::array<std::uint8_t, 2> u16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline std::array<std::uint8_t, 4> u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline std::array<std::uint8_t, 8> u64(std::uint64_t v) {
    std::array<std::uint8_t, 8> out{};
    // Walks from index 7 down, storing the low byte and then shifting by 8, so 0x0102 ends as six
    // zeros followed by 0x01, 0x02.
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
    return out;
}

inline std::uint16_t readU16(ByteView b, std::size_t i) {
    return static_cast<std::uint16_t>((std::uint16_t{b[i]} << 8) | b[i + 1]);
}
inline std::uint32_t readU32(ByteView b, std::size_t i) {
    return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) |
           std::uint32_t{b[i + 3]};
}
inline std::uint64_t readU64(ByteView b, std::size_t i) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 8; ++k) v = (v << 8) | b[i + k];
    return v;
}

template <std::size_t N>
inline void append(Bytes& out, const std::array<std::uint8_t, N>& a) {
    out.insert(out.end(), a.begin(), a.end());
}

}  // namespace BE
}  // namespace aidra
