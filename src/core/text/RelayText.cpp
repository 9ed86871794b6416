#include "core/text/RelayText.hpp"

#include "core/text/TextChecks.hpp"
#include "core/text/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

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
