#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/proto/Bytes.hpp"

namespace aidra::SecureRandom {

// Fills the bytes from the system's cryptographic random source; throws CryptoError if it fails.
void fill(std::span<std::uint8_t> out);
Bytes bytes(std::size_t count);

}  // namespace aidra::SecureRandom
