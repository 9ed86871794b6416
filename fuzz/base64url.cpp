// Base64url reading and writing: what decodes re-encodes to a text that decodes the same,
// and every byte string survives encoding.
// fuzz-link: aidra_core_proto
#include <cstdlib>

#include "core/proto/Base64.hpp"
#include "core/proto/Base64URL.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    if (Base64URL::decode(Base64URL::encode(bytes)) != Bytes(bytes.begin(), bytes.end())) std::abort();
    if (Base64::decode(Base64::encode(bytes)) != Bytes(bytes.begin(), bytes.end())) std::abort();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = Base64URL::decode(text)) {
        if (Base64URL::decode(Base64URL::encode(*decoded)) != decoded) std::abort();
        if (text.size() % 4 == 1) std::abort();
    }
    if (const auto strict = Base64::decode(text)) {
        if (Base64URL::decode(text) != strict) std::abort();
    }
    return 0;
}
