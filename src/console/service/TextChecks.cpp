/*
 * Small text tests: the Base64URL and digit tests look at bytes, and the visibility test looks at
 * decoded Unicode scalars through ICU general categories.
 */
#include "console/service/TextChecks.hpp"

#include "console/service/UnicodeScalars.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace aidra::textChecks {

bool containsNonBase64URLCharacter(std::string_view text) {
    // Any byte of a multi-byte scalar is outside the set, so bytes suffice.
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The allowed set is exactly the 64-character Base64URL alphabet, so a padding "=" counts
        // as outside it.
        return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    });
}

bool hasVisibleCharacter(std::string_view text) {
    const std::u32string scalars = unicodeScalars::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
        // U_GET_GC_MASK maps the scalar's general category to one bit. Text made only of spaces,
        // controls or format characters has no visible character.
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
    });
}

bool containsNonASCIIDigit(std::string_view text) {
    // Any byte of a non-ASCII scalar is outside '0' to '9', whether char is signed or not.
    return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

}  // namespace aidra::textChecks
