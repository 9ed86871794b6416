#pragma once
#include <cstdint>

#include "core/video/CapturedFrame.hpp"

namespace aidra {

// A window on 32-bit B, G, R, A pixels, rows top-down. It does not own the memory.
struct BgraImage {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

    // The rectangle (x, y, w, h) of this image, clipped to it.
    BgraImage sub(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

struct ConstBgraImage {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

    ConstBgraImage() = default;
    ConstBgraImage(const std::uint8_t* p, std::int32_t w, std::int32_t h, std::int32_t s)
        : pixels(p), width(w), height(h), stride(s) {}
    ConstBgraImage(const BgraImage& i) : pixels(i.pixels), width(i.width), height(i.height), stride(i.stride) {}
    explicit ConstBgraImage(const CapturedFrame& f)
        : pixels(f.pixels.get()), width(f.width), height(f.height), stride(f.stride) {}
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

namespace bgra {

enum class Filter { bilinear, nearest };
// Scales the whole of `from` onto the whole of `to`. Copies when the sizes agree. The bilinear
// filter of this libyuv darkens by up to 2 levels per pass (its column weights add up to 127/128);
// nearest keeps every colour exact.
void scale(ConstBgraImage from, BgraImage to, Filter filter = Filter::bilinear);
// Fills with one pixel value, given as 0xAARRGGBB.
void fill(BgraImage to, std::uint32_t argb);
// Draws a premultiplied-alpha image over `to` with its top-left corner at (x, y), clipped.
// The result is opaque.
void blendPremultiplied(ConstBgraImage image, BgraImage to, std::int32_t x, std::int32_t y);

}  // namespace bgra

}  // namespace aidra
