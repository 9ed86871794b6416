#include "core/proto/DisplayText.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

bool isRemoved(UChar32 c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x00B7) return true;
    // Bidirectional controls go by code point too, whatever the Unicode version says.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
    if (c >= 0x2500 && c <= 0x259F) return true;
    return u_charType(c) == U_FORMAT_CHAR;
}

}  // namespace

std::string sanitizeDisplayText(std::string_view text, std::int64_t limit) {
    const auto effective = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, maxDisplayTextScalars));
    std::u32string kept;
    kept.reserve(std::min(effective, text.size()));
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length && kept.size() < effective) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (!isRemoved(c)) kept.push_back(static_cast<char32_t>(c));
    }
    // White space and line breaks (tabs and the other controls are already gone).
    return unicodeText::encode(unicodeText::trimmed(std::u32string_view(kept)));
}

}  // namespace aidra
