/*
 * Answers yes-or-no questions about a text. Byte-level tests cover ASCII alphabets such as codes
 * and tokens, and scalar-level tests decode the UTF-8 and ask ICU for each scalar's general
 * category.
 */
#include "core/text/TextChecks.hpp"

#include "core/text/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace aidra::textChecks {

namespace {

// U_GET_GC_MASK turns a scalar's general category into one bit, so several categories are tested
// with one AND.
bool inCategories(char32_t c, std::uint32_t mask) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0; }

}  // namespace

bool containsNonBase64URLCharacter(std::string_view text) {
    // Any byte of a multi-byte scalar is outside the set, so bytes suffice.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    });
}

bool hasVisibleCharacter(std::string_view text) {
    const std::u32string scalars = unicodeText::decode(text);
    return std::any_of(scalars.begin(), scalars.end(),
                       [](char32_t c) { return inCategories(c, U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK); });
}

bool containsNonASCIIDigit(std::string_view text) {
    // Bytes of non-ASCII scalars fall below '0' when char is signed, and above '9' when it is not;
    // either way they count as non-digits.
    return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

bool isSixDigitCode(std::string_view text) { return text.size() == 6 && !containsNonASCIIDigit(text); }

bool isAllNumeric(std::string_view text) {
    const std::u32string scalars = unicodeText::decode(text);
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return inCategories(c, U_GC_N_MASK); });
}

}  // namespace aidra::textChecks
