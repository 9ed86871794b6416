/*
 * Computes the reconnection delays: an exponentially growing base capped at a maximum, and a half
 * jitter drawn from the secure random source.
 */
#include "core/tunnel/Backoff.hpp"

#include <cassert>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/crypto/SecureRandom.hpp"

namespace aidra {

Seconds Backoff::baseDelay(long attempt) const {
    // The cap covers overflow: a non-finite product returns maximum. With the defaults, attempts 1
    // to 7 give 1, 2, 4, 8, 16, 32 and 60 s.
    if (attempt <= 0) return initial;
    const Seconds grown = initial * std::pow(multiplier, static_cast<double>(attempt - 1));
    if (!std::isfinite(grown.count())) return maximum;
    return std::min(maximum, grown);
}

Seconds Backoff::halfJitter(Seconds delay) {
    const double d = delay.count();
    assert(std::isfinite(d) && d >= 0);
    const double h = d * 0.5;
    constexpr std::uint64_t top = std::uint64_t{1} << 53;
    std::uint64_t r;
    do {
        std::uint8_t b[8];
        SecureRandom::fill(b);
        r = 0;
        for (auto x : b) r = (r << 8) | x;
        // Accepting r in 0 to 2^53 inclusive makes the scale r × 2^-53 uniform over [0, 1] with
        // both ends reachable. For example, d = 4 gives a delay in [2, 4].
        r &= (top << 1) - 1;  // 54 bits: [0, 2^54); values above 2^53 are drawn again
    } while (r > top);
    // The top value returns exactly d and avoids a rounding step.
    if (r == top) return Seconds(h + h);
    return Seconds(h + (static_cast<double>(r) * 0x1p-53) * h);
}

}  // namespace aidra
