#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace aidra {

// Lets through at most maxFPS frames a second, judged by their presentation times. A
// frame passes once 98 % of the nominal interval has gone by since the last one passed.
// No lock of its own: the owner calls it under its lock.
class FrameDecimator {
public:
    using Seconds = std::chrono::duration<double>;

    // Values below 1 count as 1.
    explicit FrameDecimator(std::int64_t maxFPS) { setMaxFPS(maxFPS); }

    std::int64_t maxFPS() const { return maxFPS_; }
    void setMaxFPS(std::int64_t maxFPS) { maxFPS_ = maxFPS < 1 ? 1 : maxFPS; }
    std::optional<double> lastAccepted() const { return lastAccepted_; }

    // Whether the frame at `presentationTime` passes; none, infinite or not-a-number mean
    // an unknown time, which passes and forgets the last time. A time earlier than the
    // last one passed (time went back) passes too.
    bool accept(std::optional<Seconds> presentationTime);

private:
    std::int64_t maxFPS_ = 1;
    std::optional<double> lastAccepted_;
};

}  // namespace aidra
