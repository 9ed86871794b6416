// The logo walk over raw file bytes (as if they came base64-encoded from the relay):
// an accepted logo is returned unchanged and holds the PNG signature and an IEND at its end.
// fuzz-link: aidra_core_proto
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/proto/Base64.hpp"
#include "core/proto/ProviderBrand.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most inputs lack the signature; give the walk a chance by prefixing it on odd first bytes.
    static const std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(signature, signature + 8);
        file.insert(file.end(), data + 1, data + size);
    } else {
        file.assign(data, data + size);
    }
    const ProviderBrand brand{"n", "e", "u", Base64::encode(file)};
    const auto logo = brand.logoPNG();
    if (!logo) return 0;
    if (*logo != file || file.size() < 45 || std::memcmp(file.data(), signature, 8) != 0 ||
        std::memcmp(file.data() + file.size() - 8, "IEND", 4) != 0)
        std::abort();
    return 0;
}
