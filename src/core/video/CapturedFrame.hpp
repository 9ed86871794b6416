#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace aidra {

// One captured image of the host's screen: 32-bit BGRA (bytes B, G, R, then alpha or
// padding), rows top down. Copies share the pixels: the buffer, or the capture slot it
// came from, is given back when the last copy goes, so a frame is handed on without
// copying. Consumers only read the pixels.
struct CapturedFrame {
    // The top row's first byte; the owner it aliases keeps the buffer alive.
    std::shared_ptr<const std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes from the start of one row to the next
    // Presentation time on the host's monotonic clock and the frame's duration; none
    // when unknown.
    std::optional<std::chrono::nanoseconds> pts;
    std::optional<std::chrono::nanoseconds> duration;

    // Pixels present, a positive size, and rows of at least 4 × width bytes.
    bool hasImage() const {
        return pixels != nullptr && width > 0 && height > 0 && stride / 4 >= width;
    }
};

}  // namespace aidra
