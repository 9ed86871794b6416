// The one address splitter: what it splits forms its address again and splits to
// the same components; percent-decoding gives strict UTF-8 or nothing.
// fuzz-link: aidra_core_text
#include <cstdlib>
#include <string_view>

#include "core/text/AddressComponents.hpp"
#include "core/text/UnicodeText.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto c = AddressComponents::split(input)) {
        const auto text = c->text();
        if (!text) std::abort();
        if (AddressComponents::split(*text) != c) std::abort();
        if (c->port && (*c->port < 0 || *c->port > 65535)) std::abort();
        if (c->query) queryItems(*c->query);
    }
    if (const auto decoded = percentDecoded(input)) {
        if (!unicodeText::isValidUTF8(std::string_view(*decoded))) std::abort();
    }
    return 0;
}
