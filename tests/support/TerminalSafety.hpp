#pragma once
// Test support: what a terminal must never receive from outside: controls that move the cursor,
// clear, recolour or retitle (C0 but tab and line feed, DEL, C1), bidirectional controls that
// reorder a line, line and paragraph separators that break one, and ill-formed UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/UnicodeText.hpp"

namespace aidra::testing {

inline bool unsafeForTerminal(char32_t c) {
    return (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// The unsafe scalars in bytes written to a terminal, as "U+XXXX"; empty when there are none.
inline std::vector<std::string> unsafeScalarsIn(const std::string& bytes) {
    std::vector<std::string> found;
    if (!unicodeText::isValidUTF8(bytes)) found.emplace_back("ill-formed UTF-8");
    for (char32_t c : unicodeText::decode(bytes)) {
        if (!unsafeForTerminal(c)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        found.emplace_back(name);
    }
    return found;
}

}  // namespace aidra::testing
