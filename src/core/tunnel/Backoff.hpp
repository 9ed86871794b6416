#pragma once
#include <functional>

namespace aidra {

// Spacing of reconnection attempts: `initial` before the first, `multiplier` times longer
// for each further one, capped at `maximum`, then passed through `jitter`.
struct Backoff {
    double initial = 1.0;
    double maximum = 60.0;
    double multiplier = 2.0;
    std::function<double(double)> jitter = halfJitter;

    // Uniform in [d/2, d], both ends included, from the secure random source.
    static double halfJitter(double d);
    static double noJitter(double d) { return d; }
    // 1 s, 60 s, times 2, half jitter: what hosts and the enrolment ceremony use.
    static Backoff standardHost() { return Backoff{}; }

    double baseDelay(long attempt) const;
    double delay(long attempt) const { return jitter(baseDelay(attempt)); }
};

}  // namespace aidra
