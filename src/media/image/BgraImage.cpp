/*
 * Crops, scales, fills and blends BGRA windows with libyuv; an empty source or destination makes
 * each call a no-op.
 */
#include "media/image/BgraImage.hpp"

#include <algorithm>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

namespace aidra {

BgraImage BgraImage::sub(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    // Example: on a 100×50 image, sub(-10, 40, 30, 30) clamps to x 0..20 and y 40..50, a 20×10
    // window. The stride is kept, so the window still addresses the parent's rows.
    const std::int32_t x0 = std::clamp(x, 0, width), y0 = std::clamp(y, 0, height);
    const std::int32_t x1 = std::clamp(x + w, x0, width), y1 = std::clamp(y + h, y0, height);
    if (x1 <= x0 || y1 <= y0) return BgraImage{};
    return BgraImage{pixels + static_cast<std::ptrdiff_t>(y0) * stride + static_cast<std::ptrdiff_t>(x0) * 4, x1 - x0,
                     y1 - y0, stride};
}

namespace bgra {

void scale(ConstBgraImage from, BgraImage to, Filter filter) {
    if (from.empty() || to.empty()) return;
    if (from.width == to.width && from.height == to.height) {
        libyuv::ARGBCopy(from.pixels, from.stride, to.pixels, to.stride, to.width, to.height);
        return;
    }
    libyuv::ARGBScale(from.pixels, from.stride, from.width, from.height, to.pixels, to.stride, to.width, to.height,
                      filter == Filter::nearest ? libyuv::kFilterNone : libyuv::kFilterBilinear);
}

void fill(BgraImage to, std::uint32_t argb) {
    if (to.empty()) return;
    libyuv::ARGBRect(to.pixels, to.stride, 0, 0, to.width, to.height, argb);
}

void blendPremultiplied(ConstBgraImage image, BgraImage to, std::int32_t x, std::int32_t y) {
    if (image.empty() || to.empty()) return;
    // The part of the image that falls inside the destination.
    const std::int32_t left = std::max(0, -x), top = std::max(0, -y);
    const BgraImage target = to.sub(x + left, y + top, image.width - left, image.height - top);
    if (target.empty()) return;
    const std::uint8_t* src = image.pixels + static_cast<std::ptrdiff_t>(top) * image.stride +
                              static_cast<std::ptrdiff_t>(left) * 4;
    // Source and destination are both target, so the image is composited over the existing pixels
    // in place.
    libyuv::ARGBBlend(src, image.stride, target.pixels, target.stride, target.pixels, target.stride, target.width,
                      target.height);
}

}  // namespace bgra

}  // namespace aidra
