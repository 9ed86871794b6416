/*
 * Converts between UTF-8 and UTF-32 with ICU's macros, and builds the white-space helpers on top
 * of that. trimmed and withoutWhiteSpace decode, edit the scalars, then encode again, so
 * ill-formed input comes back with U+FFFD in place of each bad sequence.
 */
#include "console/service/UnicodeScalars.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace aidra::unicodeScalars {

std::u32string decode(std::string_view text) {
    std::u32string out;
    // UTF-8 never yields more scalars than bytes, so reserving the byte count avoids growing the
    // buffer.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT moves i past one sequence and sets c negative when the sequence is ill-formed.
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
    return out;
}

std::string encode(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) {
        uint8_t buffer[4];
        int32_t n = 0;
        UBool error = false;
        // U8_APPEND sets error for a value that is not a scalar, such as a surrogate or a value
        // above U+10FFFF; such values are left out.
        U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
        if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string trimmed(std::string_view utf8) {
    const std::u32string s = decode(utf8);
    std::size_t begin = 0, end = s.size();
    while (begin < end && isWhiteSpace(s[begin])) ++begin;
    while (end > begin && isWhiteSpace(s[end - 1])) --end;
    // Only the ends are cut; for example, " a b " becomes "a b".
    return encode(std::u32string_view(s).substr(begin, end - begin));
}

std::string withoutWhiteSpace(std::string_view utf8) {
    std::u32string s = decode(utf8);
    s.erase(std::remove_if(s.begin(), s.end(), isWhiteSpace), s.end());
    return encode(s);
}

}  // namespace aidra::unicodeScalars
