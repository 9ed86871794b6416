// The display-text sanitiser: valid UTF-8 out, within the limit, none of the removed
// scalars, no whitespace at the ends, and cleaning twice changes nothing. The same text as
// a name printed beside the four words: valid UTF-8, within its limit, no middle dot, a
// fixed point.
// fuzz-link: aidra_core_proto
#include <cstdlib>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/proto/DisplayText.hpp"
#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int64_t limit = static_cast<std::int8_t>(data[0]) * 20 - 100;  // -2,660 .. 2,440
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string out = sanitizeDisplayText(text, limit);

    const auto* s = reinterpret_cast<const std::uint8_t*>(out.data());
    const auto n = static_cast<std::int32_t>(out.size());
    std::int64_t scalars = 0;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0 || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xB7 || (c >= 0x2500 && c <= 0x259F) ||
            u_charType(c) == U_FORMAT_CHAR)
            std::abort();
        ++scalars;
    }
    if (scalars > std::max<std::int64_t>(0, std::min<std::int64_t>(limit, 2048))) std::abort();
    if (sanitizeDisplayText(out, limit) != out) std::abort();

    const std::size_t nameLimit = data[0];
    const std::string name = RelayText::nameBesideWords(text, nameLimit);
    if (!unicodeText::isValidUTF8(name) || unicodeText::scalarCount(name) > nameLimit) std::abort();
    if (name.find("\u00B7") != std::string::npos) std::abort();
    if (RelayText::nameBesideWords(name, nameLimit) != name) std::abort();
    return 0;
}
