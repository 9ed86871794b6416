#include "core/text/RelayText.hpp"

#include "core/text/TextChecks.hpp"
#include "core/text/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace aidra::RelayText {

namespace {

using unicodeText::decode;
using unicodeText::encode;

constexpr char32_t kEscape = 0x1B;
constexpr char32_t kBell = 0x07;

// Middle-dot look-alikes: always removed.
constexpr std::array<char32_t, 10> kMiddleDots = {0x00B7, 0x0387, 0x16EB, 0x2022, 0x2027,
                                                  0x2219, 0x22C5, 0x2E31, 0x30FB, 0xFF65};

std::u32string stripEscapes(const std::u32string& s) {
    if (s.find(kEscape) == std::u32string::npos) return s;
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        if (s[i] != kEscape) {
            out.push_back(s[i++]);
            continue;
        }
        if (i + 1 >= n) break;  // a lone ESC at the end
        const char32_t next = s[i + 1];
        if (next == U']') {
            // Operating-system command: ends after BEL or after ESC "\".
            std::size_t j = i + 2;
            std::size_t end = n;
            while (j < n) {
                if (s[j] == kBell) {
                    end = j + 1;
                    break;
                }
                if (s[j] == kEscape && j + 1 < n && s[j + 1] == U'\\') {
                    end = j + 2;
                    break;
                }
                ++j;
            }
            i = end;
        } else if (next == U'[') {
            std::size_t j = i + 2;
            while (j < n && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
            while (j < n && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
            if (j < n && s[j] >= 0x40 && s[j] <= 0x7E) ++j;
            i = j;
        } else if (next >= 0x40 && next <= 0x5F) {
            i += 2;
        } else {
            i += 1;  // the ESC alone; the next scalar is ordinary text
        }
    }
    return out;
}

// Steps 3 to 5 of one cleaning pass.
std::u32string filterPass(const std::u32string& input, std::size_t limit) {
    const std::u32string normalized = unicodeText::compatibilityComposed(input);
    std::u32string kept;
    kept.reserve(std::min(normalized.size(), limit));
    for (char32_t c : normalized) {
        if (kept.size() >= limit) break;
        if (!isForbiddenScalar(c)) kept.push_back(c);
    }
    return std::u32string(unicodeText::trimmed(std::u32string_view(kept)));
}

bool isTerminalLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isDroppedFromTerminal(char32_t c) {
    if (c < 0x20) return c != U'\t';
    if (c >= 0x7F && c <= 0x9F) return true;
    if (c == 0x2028 || c == 0x2029) return true;
    // Embeddings, overrides and isolates by code point, whatever the Unicode version says.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL);
}

std::string terminalLine(std::u32string_view scalars) {
    std::u32string kept;
    kept.reserve(scalars.size());
    for (char32_t c : scalars)
        if (!isDroppedFromTerminal(c)) kept.push_back(c);
    return encode(kept);
}

// What a scalar is to a name shown beside the four words.
enum class NamePart : std::uint8_t { space, letter, mark, punctuation, dropped };

// The punctuation a name keeps, as the ASCII mark it is drawn as: nothing like a middle dot.
bool isNamePunctuation(std::u32string_view skeleton) {
    return skeleton == U"'" || skeleton == U"-" || skeleton == U"." || skeleton == U",";
}

// ASCII needs no confusable data (its letters and digits are drawn as letters, and each of
// its marks as itself); without that data nothing else can be told apart from a dot.
NamePart asciiNamePart(char32_t c) {
    if (c == U' ') return NamePart::space;
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return NamePart::letter;
    if (c == U'\'' || c == U'-' || c == U'.' || c == U',') return NamePart::punctuation;
    return NamePart::dropped;
}

NamePart namePart(char32_t c) {
    if (c < 0x80) return asciiNamePart(c);
    const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
    constexpr auto punctuation = U_GC_PD_MASK | U_GC_PI_MASK | U_GC_PF_MASK | U_GC_PO_MASK;
    if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | punctuation)) == 0) return NamePart::dropped;
    const auto skeleton = unicodeText::confusableSkeleton(std::u32string_view(&c, 1));
    if (!skeleton || skeleton->find(U'\u00B7') != std::u32string::npos) return NamePart::dropped;
    if (isNamePunctuation(*skeleton)) return NamePart::punctuation;
    if ((category & punctuation) != 0) return NamePart::dropped;
    // Letters drawn as other signs stay letters ("ð" is drawn as "∂", "く" as "❬").
    return (category & U_GC_M_MASK) != 0 ? NamePart::mark : NamePart::letter;
}

// A letter that may be a word by itself: an initial, a digit, an ideograph, a Hangul syllable,
// but none drawn as punctuation or a symbol ("丶" is drawn as a backslash, "Ɂ" as "?").
bool standsAlone(char32_t c) {
    const auto scalar = static_cast<UChar32>(c);
    const auto syllable = u_getIntPropertyValue(scalar, UCHAR_HANGUL_SYLLABLE_TYPE);
    if ((U_GET_GC_MASK(scalar) & (U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK | U_GC_ND_MASK)) == 0 &&
        !u_hasBinaryProperty(scalar, UCHAR_IDEOGRAPHIC) && syllable != U_HST_LV_SYLLABLE &&
        syllable != U_HST_LVT_SYLLABLE)
        return false;
    if (c < 0x80) return true;
    const auto skeleton = unicodeText::confusableSkeleton(std::u32string_view(&c, 1));
    return skeleton && std::any_of(skeleton->begin(), skeleton->end(), [](char32_t s) {
               return (U_GET_GC_MASK(static_cast<UChar32>(s)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
           });
}

// One word of a name: a lone letter must be one that stands alone, punctuation needs a letter
// in its word, a mark needs something before it in its word.
void settleWord(std::u32string_view word, std::span<NamePart> parts) {
    const auto letters = std::count(parts.begin(), parts.end(), NamePart::letter);
    if (letters == 1) {
        const auto at =
            static_cast<std::size_t>(std::find(parts.begin(), parts.end(), NamePart::letter) - parts.begin());
        if (!standsAlone(word[at])) parts[at] = NamePart::dropped;
    }
    const bool hasLetter = std::find(parts.begin(), parts.end(), NamePart::letter) != parts.end();
    bool hasBase = false;
    for (auto& part : parts) {
        if (part == NamePart::punctuation && !hasLetter) part = NamePart::dropped;
        if (part == NamePart::mark && !hasBase) part = NamePart::dropped;
        hasBase |= part == NamePart::letter || part == NamePart::punctuation;
    }
}

std::u32string namePass(std::u32string_view text) {
    std::vector<NamePart> parts(text.size());
    std::transform(text.begin(), text.end(), parts.begin(), namePart);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && parts[end] != NamePart::space) ++end;
        settleWord(text.substr(start, end - start), std::span(parts).subspan(start, end - start));
        start = end + 1;
    }
    std::u32string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (parts[i] != NamePart::dropped) kept.push_back(text[i]);
    return kept;
}

}  // namespace

bool isForbiddenScalar(char32_t c) {
    if (c < 0x20) return true;
    if (c >= 0x7F && c <= 0x9F) return true;
    if (c == 0x2028 || c == 0x2029) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2066 && c <= 0x2069) return true;
    if (c >= 0x2500 && c <= 0x259F) return true;
    if (u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR) return true;
    return std::find(kMiddleDots.begin(), kMiddleDots.end(), c) != kMiddleDots.end();
}

std::string stripTerminalEscapes(std::string_view text) {
    if (text.find('\x1B') == std::string_view::npos) return std::string(text);
    return encode(stripEscapes(decode(text)));
}

std::string sanitize(std::optional<std::string_view> text, std::size_t limit) {
    if (!text || text->empty() || limit == 0) return {};
    std::u32string out = filterPass(stripEscapes(decode(*text)), limit);
    // Dropping a scalar can bring a base and a combining mark together, which a
    // new normalisation would compose: clean again until nothing changes, so
    // that the result is a fixed point. Each round only shortens the text.
    for (int round = 0; round < 8; ++round) {
        std::u32string again = filterPass(out, limit);
        if (again == out) break;
        out = std::move(again);
    }
    return encode(out);
}

std::optional<std::string> reason(std::string_view text) {
    std::string cleaned = sanitize(text, reasonLimit);
    if (!textChecks::hasVisibleCharacter(cleaned)) return std::nullopt;
    return cleaned;
}

bool isSixDigitCode(std::string_view text) { return textChecks::isSixDigitCode(text); }

std::string name(std::optional<std::string_view> text, std::string_view fallback) {
    std::string cleaned = sanitize(text, nameLimit);
    return cleaned.empty() ? std::string(fallback) : cleaned;
}

std::string nameBesideWords(std::optional<std::string_view> text, std::size_t limit,
                            std::string_view fallback) {
    std::string out = sanitize(text, limit);
    // What is dropped can bring a base and a mark together, or leave a space at an end: clean
    // again until nothing changes. Each round only shortens the text.
    for (int round = 0; round < 8; ++round) {
        std::string again = sanitize(encode(namePass(decode(out))), limit);
        if (again == out) break;
        out = std::move(again);
    }
    return out.empty() ? std::string(fallback) : out;
}

std::string withoutBidiControls(std::string_view text) {
    std::u32string scalars = decode(text);
    std::erase_if(scalars, [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL); });
    return encode(scalars);
}

std::string terminalText(std::string_view text) { return terminalLine(stripEscapes(decode(text))); }

std::vector<std::string> terminalLines(std::string_view text) {
    const std::u32string s = stripEscapes(decode(text));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isTerminalLineBreak(s[i])) continue;
        lines.push_back(terminalLine(std::u32string_view(s).substr(start, i - start)));
        if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
        start = i + 1;
    }
    lines.push_back(terminalLine(std::u32string_view(s).substr(start)));
    return lines;
}

}  // namespace aidra::RelayText
