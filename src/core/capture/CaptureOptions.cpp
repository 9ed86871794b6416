#include "core/capture/CaptureOptions.hpp"

#include <algorithm>

namespace aidra {

Duration CaptureOptions::frameInterval() const { return aidra::frameInterval(maxFPS); }

Duration frameInterval(std::int64_t maxFPS) {
    const std::int64_t fps = std::max<std::int64_t>(1, maxFPS);
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(1'000'000'000) / fps);
}

FrameSize captureOutputSize(const DisplayInfo& display, const CaptureOptions& options) {
    const std::int64_t w = options.width.value_or(display.pixelWidth);
    const std::int64_t h = options.height.value_or(display.pixelHeight);
    return FrameSize{w / 2 * 2, h / 2 * 2};
}

}  // namespace aidra
