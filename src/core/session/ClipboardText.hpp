#pragma once
#include <cstddef>

#include "core/proto/Bytes.hpp"

namespace aidra::ClipboardText {

// Largest clipboard payload either end sends or applies.
inline constexpr std::size_t maxBytes = 262'144;

// A receiver applies a clipboard payload only when it is 1 to maxBytes bytes of valid UTF-8.
bool isAcceptable(ByteView payload);

}  // namespace aidra::ClipboardText
