#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

// The 36-character hyphenated UUID in lower case, or none when `text` is not a
// UUID (8-4-4-4-12 hexadecimal digits, either case, nothing around it).
std::optional<std::string> lowercaseUUID(std::string_view text);

}  // namespace aidra
