#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace aidra {

// Largest limit sanitizeDisplayText honours.
inline constexpr std::int64_t maxDisplayTextScalars = 2048;

// Cleans a text from the other end of a session before a person sees it: removes C0/C1
// controls, bidirectional embeddings, overrides and isolates, box drawing and block
// elements, every format (Cf) character and the middle dot; keeps at most `limit` scalars
// (never more than 2,048, none for a negative limit), then trims whitespace from both ends.
// The cut comes before the trimming. Invalid UTF-8 reads as U+FFFD. Never fails.
std::string sanitizeDisplayText(std::string_view text, std::int64_t limit);

}  // namespace aidra
