/*
 * Turns the window's counts into a stats payload and restarts the window.
 */
#include "core/host/StatsMeter.hpp"

#include <chrono>

namespace aidra {

StatsPayload StatsMeter::sample(std::int64_t rttMS, std::int64_t queueBytes, TimePoint now) {
    // For example, 250000 bytes over 1 s give 2000000 bits per second; the counts are read before
    // the reset.
    const std::chrono::duration<double> elapsed = now - windowStart;
    const std::int64_t bitrate = StatsPayload::perSecond(static_cast<double>(bytes) * 8, elapsed);
    const std::int64_t fps = StatsPayload::perSecond(static_cast<double>(frames), elapsed);
    const std::int64_t windowDropped = dropped;
    *this = StatsMeter(now);
    return StatsPayload::make(rttMS, queueBytes, bitrate, fps, windowDropped, true);
}

}  // namespace aidra
