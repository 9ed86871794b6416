#include "core/capture/CaptureOptions.hpp"

#include <algorithm>

namespace aidra {

Duration CaptureOptions::frameInterval() const { return aidra::frameInterval(maxFPS); }

Duration frameInterval(std::int64_t maxFPS) {
    constexpr std::int64_t nanosPerSecond = 1'000'000'000;
    // Above a billion frames a second the division would give no interval at all.
    const std::int64_t fps = std::clamp<std::int64_t>(maxFPS, 1, nanosPerSecond);
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(nanosPerSecond) / fps);
}

FrameSize captureOutputSize(const DisplayInfo& display, const CaptureOptions& options) {
    const std::int64_t w = options.width.value_or(display.pixelWidth);
    const std::int64_t h = options.height.value_or(display.pixelHeight);
    return FrameSize{w / 2 * 2, h / 2 * 2};
}

}  // namespace aidra
