#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"

namespace aidra::Base64URL {

// URL-safe alphabet ("-", "_"), no padding, no line breaks. Empty bytes give "".
std::string encode(ByteView bytes);

// Lenient reading: padding optional, the standard alphabet ("+", "/") also accepted;
// whitespace, any other character or an impossible length (remainder 1 modulo 4) give none.
// Callers needing exact lengths or the canonical form check that themselves.
std::optional<Bytes> decode(std::string_view text);

}  // namespace aidra::Base64URL
