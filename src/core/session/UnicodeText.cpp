/*
 * Implements the UTF-8 text helpers on ICU. The trimming, lowercasing and composition helpers
 * convert to an ICU UTF-16 string, work there and convert back. The UTF-8 check and repair walk
 * the raw bytes with ICU's UTF-8 macros. containsCanonically builds on composed.
 */
#include "core/session/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace aidra::unicodeText {

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // Tab through carriage return and U+0085 are tested by value because ICU classes them as
    // controls, not as one of the separator categories checked below.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimmed(std::string_view text) {
    const icu::UnicodeString s = fromUTF8(text);
    int32_t start = 0;
    int32_t end = s.length();
    // Steps by code point: char32At with U16_LENGTH moves past a whole surrogate pair, so a
    // character outside the BMP counts as one.
    while (start < end) {
        const UChar32 c = s.char32At(start);
        if (!isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        // moveIndex32 steps back one code point, so a trailing pair is never split; "  a \n" trims
        // to "a".
        const int32_t last = s.moveIndex32(end, -1);
        if (!isWhitespaceOrNewline(static_cast<char32_t>(s.char32At(last)))) break;
        end = last;
    }
    return toUTF8(s.tempSubStringBetween(start, end));
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString s = fromUTF8(text);
    // The root locale gives language-neutral mappings, so "I" always becomes "i" whatever the
    // user's language.
    s.toLower(icu::Locale::getRoot());
    return toUTF8(s);
}

std::string composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If the normalizer cannot be had or fails, the text comes back unchanged rather than raising
    // an error.
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString out = nfc->normalize(fromUTF8(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(out);
}

bool isValidUTF8(ByteView bytes) {
    const auto* s = bytes.data();
    const auto length = static_cast<int32_t>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT yields a negative value for any ill-formed sequence, which makes the whole
        // buffer invalid.
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(ByteView bytes) {
    // Valid input is copied byte for byte; only invalid input is decoded and rebuilt.
    if (isValidUTF8(bytes)) return std::string(bytes.begin(), bytes.end());
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* s = bytes.data();
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // Each ill-formed sequence becomes U+FFFD. A code point is never longer than U8_MAX_LENGTH
        // bytes, so buf always holds it.
        U8_NEXT_OR_FFFD(s, i, length, c);
        char buf[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, c);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool containsCanonically(std::string_view text, std::string_view fragment) {
    // Both sides are composed, so a precomposed "é" matches "e" followed by a combining acute.
    return composed(text).find(composed(fragment)) != std::string::npos;
}

}  // namespace aidra::unicodeText
