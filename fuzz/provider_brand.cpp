// The provider brand record from a peer announcement, and its display helpers.
// fuzz-link: aidra_core_proto
#include <cstdlib>

#include "FuzzRecord.hpp"
#include "core/proto/ProviderBrand.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = fuzz::decodeRecord<ProviderBrand>(data, size);
    if (!decoded) return 0;
    const ProviderBrand& brand = *decoded;
    fuzz::checkRoundTrip(brand);
    (void)brand.displayName();
    (void)brand.contactLine();
    if (auto logo = brand.logoPNG(); logo && (logo->size() < 45 || logo->size() > 32768)) std::abort();
    return 0;
}
