// The terminal's writer, for any line and any width: valid UTF-8 out, nothing a terminal must
// not receive from outside, none of the field marks, and no more rows than the text can fill.
// The first byte is the width; the rest is split at its first NUL into a line as built (marks
// and all) and a text from outside, which is also written as a cut and as a wrapped field.
// fuzz-link: aidra_core_host
#include <cstdlib>
#include <sstream>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/host/TerminalField.hpp"
#include "core/host/TerminalLines.hpp"

using namespace aidra;

namespace {

bool unsafe(UChar32 c) {
    return c < 0 || (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xFDD0 && c <= 0xFDEF) ||
           u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int columns = data[0] % 130;  // 0 and 1 are degenerate widths
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto split = input.find('\0');
    const std::string_view line = input.substr(0, split);
    const std::string_view outside = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    std::ostringstream written;
    writeTerminalLines(written,
                       {std::string(line), "Technicien : " + TerminalField::cut(outside) + " (fin)",
                        "Message : " + TerminalField::wrapped(outside)},
                       columns);
    const std::string out = written.str();

    const auto* s = reinterpret_cast<const std::uint8_t*>(out.data());
    const auto n = static_cast<std::int32_t>(out.size());
    std::size_t rows = 0;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (unsafe(c)) std::abort();
        rows += c == '\n';
    }
    // One row per line, and for a wrapped field at most one more per character of it.
    if (rows > 3 + input.size()) std::abort();
    return 0;
}
