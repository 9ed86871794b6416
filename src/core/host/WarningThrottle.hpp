#pragma once
#include <cstdint>
#include <optional>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// Lets a repeated warning through at most once per interval and counts what it held back.
// No lock of its own: the owner calls it under its lock.
struct WarningThrottle {
    Duration minimumInterval;
    std::optional<TimePoint> lastAt;
    std::int64_t suppressed = 0;

    explicit WarningThrottle(Duration interval) : minimumInterval(interval) {}

    // None while the interval since the last report runs (counted as suppressed); otherwise
    // the number suppressed since the last report, and a new interval starts now.
    std::optional<std::int64_t> report(TimePoint now) {
        if (lastAt && now - *lastAt < minimumInterval) {
            ++suppressed;
            return std::nullopt;
        }
        const std::int64_t held = suppressed;
        suppressed = 0;
        lastAt = now;
        return held;
    }
};

}  // namespace aidra
