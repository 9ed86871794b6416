#pragma once
#include <cstdint>
#include <optional>

#include "core/capture/DisplayInfo.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

// What a session asks of one display's capture.
struct CaptureOptions {
    std::int64_t maxFPS = 30;                // below 1 counts as 1
    std::optional<std::int64_t> width;       // absent: the display's pixel width
    std::optional<std::int64_t> height;      // absent: the display's pixel height
    bool showsCursor = true;
    std::int64_t queueDepth = 5;             // frames the stream may hold in flight

    friend bool operator==(const CaptureOptions&, const CaptureOptions&) = default;

    // 1 / max(1, maxFPS) second.
    Duration frameInterval() const;
};

struct FrameSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// 1 / max(1, maxFPS) second, and never less than a nanosecond.
Duration frameInterval(std::int64_t maxFPS);

// The size of the delivered frames: the asked size or the display's, each made even by
// dropping its last bit (1441 gives 1440).
FrameSize captureOutputSize(const DisplayInfo& display, const CaptureOptions& options);

}  // namespace aidra
