#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// One captured image: 32-bit pixels in B, G, R, A byte order, rows top-down. The alpha byte
// of a screen capture is not meaningful (X11 gives BGRX). Copying a frame shares its pixels:
// the buffer (a pool slot, possibly shared memory with the X server) returns to its pool
// when the last copy is gone, so holders must release frames they no longer need.
struct CapturedFrame {
    std::shared_ptr<const std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes from one row to the next
    // Presentation time on the capturing executor's clock (time since its epoch).
    std::optional<Duration> pts;
    std::optional<Duration> duration;

    const std::uint8_t* row(std::int32_t y) const { return pixels.get() + static_cast<std::ptrdiff_t>(y) * stride; }
};

}  // namespace aidra
