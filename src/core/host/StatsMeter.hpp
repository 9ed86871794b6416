#pragma once
#include <cstdint>

#include "core/dispatch/Executor.hpp"
#include "core/session/StatsPayload.hpp"

namespace aidra {

// Video frames, their bytes and dropped frames counted over one window of time.
struct StatsMeter {
    std::int64_t frames = 0;
    std::int64_t bytes = 0;
    std::int64_t dropped = 0;
    TimePoint windowStart;

    explicit StatsMeter(TimePoint start) : windowStart(start) {}

    void recordFrame(std::int64_t frameBytes) {
        ++frames;
        bytes += frameBytes;
    }
    void recordDropped(std::int64_t count) { dropped += count; }

    // The window's rates (rounded half away from zero; 0 for a window without length),
    // its drops and both capability flags; then a new window starts at `now`.
    StatsPayload sample(std::int64_t rttMS, std::int64_t queueBytes, TimePoint now);
};

}  // namespace aidra
