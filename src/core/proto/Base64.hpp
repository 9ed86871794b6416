#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"

namespace aidra::Base64 {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string encode(ByteView bytes);

// Strict standard base64: the length is a multiple of 4, at most two "=" and only at
// the end, nothing outside the alphabet (no whitespace, no line breaks). None otherwise.
std::optional<Bytes> decode(std::string_view text);

}  // namespace aidra::Base64
