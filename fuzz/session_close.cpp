// Close codes and reason texts received from the relay: the first two bytes are the
// code (big-endian, offset so that 1000 to 4999 are common), the rest the reason.
#include <cstdlib>
#include <string_view>

#include "core/session/CloseReason.hpp"
#include "core/session/SessionEnding.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int code = ((data[0] << 8) | data[1]) % 5000;
    const std::string_view reason(reinterpret_cast<const char*>(data + 2), size - 2);
    if (const auto parsed = closeReason::parse(reason)) {
        if (closeReason::fromRawValue(closeReason::rawValue(*parsed)) != parsed) std::abort();
    }
    const SessionEnding ending = SessionEnding::fromClose(code, reason);
    const SessionEnding withoutReason = SessionEnding::fromClose(code, std::nullopt);
    if (reason.empty() && ending != withoutReason) std::abort();
    (void)ending.closeReason();
    (void)ending.clientMessage(true);
    (void)ending.logDescription();
    return 0;
}
