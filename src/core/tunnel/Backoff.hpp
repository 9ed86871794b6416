#pragma once
#include <functional>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// Spacing of reconnection attempts: `initial` before the first, `multiplier` times longer
// for each further one, capped at `maximum`, then passed through `jitter`.
struct Backoff {
    Seconds initial{1.0};
    Seconds maximum{60.0};
    double multiplier = 2.0;
    std::function<Seconds(Seconds)> jitter = halfJitter;

    // Uniform in [d/2, d], both ends included, from the secure random source.
    static Seconds halfJitter(Seconds d);
    static Seconds noJitter(Seconds d) { return d; }
    // 1 s, 60 s, times 2, half jitter: what hosts and the enrolment ceremony use.
    static Backoff standardHost() { return Backoff{}; }

    Seconds baseDelay(long attempt) const;
    Seconds delay(long attempt) const { return jitter(baseDelay(attempt)); }
};

}  // namespace aidra
