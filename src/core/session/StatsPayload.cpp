#include "core/session/StatsPayload.hpp"

#include <cmath>
#include <limits>

namespace aidra {

std::int64_t StatsPayload::perSecond(double amount, std::chrono::duration<double> window) {
    const double seconds = window.count();
    if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
    const double rate = amount / seconds;
    if (std::isnan(rate)) return 0;
    // Within the range of a JSON integer of the wire.
    constexpr double limit = 9.2e18;
    if (rate >= limit) return static_cast<std::int64_t>(limit);
    if (rate <= -limit) return -static_cast<std::int64_t>(limit);
    return std::llround(rate);
}

}  // namespace aidra
