/*
 * Wraps text from outside between a pair of noncharacter marks and later splits a built line back
 * at those marks. cut and wrapped decode the text to scalars, drop every noncharacter of the mark
 * range, and enclose the rest in its pair. parts walks the scalars, collecting the program's own
 * text and emitting a field for each opening mark that has its matching close.
 */
#include "core/host/TerminalField.hpp"

#include <utility>

#include "core/text/UnicodeText.hpp"

namespace aidra::TerminalField {
namespace {

// Read as scalars, never as bytes: dropping a mark from ill-formed bytes could otherwise join
// the bytes around it into a new one.
constexpr char32_t kOpenCut = 0xFDD0, kCloseCut = 0xFDD1, kOpenWrapped = 0xFDD2, kCloseWrapped = 0xFDD3;

bool isMark(char32_t c) { return c >= 0xFDD0 && c <= 0xFDEF; }

std::u32string withoutMarks(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text)
        if (!isMark(c)) out.push_back(c);
    return out;
}

std::string field(std::string_view outside, char32_t open, char32_t close) {
    const std::u32string text = withoutMarks(unicodeText::decode(outside));
    // An empty or all-mark text yields an empty string, not an empty field.
    if (text.empty()) return {};
    return unicodeText::encode(open + text + close);
}

}  // namespace

std::string cut(std::string_view outside) { return field(outside, kOpenCut, kCloseCut); }

std::string wrapped(std::string_view outside) { return field(outside, kOpenWrapped, kCloseWrapped); }

std::vector<Part> parts(std::string_view line) {
    const std::u32string scalars = unicodeText::decode(line);
    const std::u32string_view s(scalars);
    std::vector<Part> out;
    std::u32string own;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (!isMark(c)) {
            own.push_back(c);
            ++i;
            continue;
        }
        const bool opens = c == kOpenCut || c == kOpenWrapped;
        const std::size_t end =
            opens ? s.find(c == kOpenCut ? kCloseCut : kCloseWrapped, i + 1) : std::u32string_view::npos;
        if (end == std::u32string_view::npos) {  // a stray mark
            ++i;
            continue;
        }
        if (!own.empty()) out.push_back({Kind::own, unicodeText::encode(std::exchange(own, {}))});
        out.push_back({c == kOpenCut ? Kind::cut : Kind::wrapped,
                       unicodeText::encode(withoutMarks(s.substr(i + 1, end - i - 1)))});
        i = end + 1;
    }
    if (!own.empty()) out.push_back({Kind::own, unicodeText::encode(own)});
    return out;
}

}  // namespace aidra::TerminalField
