/*
 * Declares a one-shot SHA-256 of a byte view, returned as a fixed 32-byte array.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/proto/Bytes.hpp"

namespace aidra::Sha256 {

inline constexpr std::size_t digestLength = 32;
using Digest = std::array<std::uint8_t, digestLength>;

Digest hash(ByteView data);

}  // namespace aidra::Sha256
