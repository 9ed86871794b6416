#pragma once
// Test support: what a terminal must never receive from outside: controls that move the cursor,
// clear, recolour or retitle (C0 but tab and line feed, DEL, C1), bidirectional controls that
// reorder a line, line and paragraph separators that break one, and ill-formed UTF-8. And the
// rows a terminal of a given width shows for what was written.
#include <cstdio>
#include <string>
#include <string_view>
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

// The rows a terminal `columns` wide shows for bytes written from a row's start: a line feed
// (or a pseudo-terminal's CR LF) ends a row, and a character that does not fit on the row
// goes to the next one.
inline std::vector<std::string> terminalRows(std::string_view bytes, int columns) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text.push_back(bytes[i]);
    std::vector<std::string> rows(1);
    int at = 0;
    const auto bounds = unicodeText::characterBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string glyph = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (glyph == "\n") {
            rows.emplace_back();
            at = 0;
            continue;
        }
        int width = 0;
        for (char32_t c : unicodeText::decode(glyph)) width += unicodeText::terminalColumns(c);
        if (width > 0 && at + width > columns) {
            rows.emplace_back();
            at = 0;
        }
        rows.back() += glyph;
        at += width;
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

}  // namespace aidra::testing
