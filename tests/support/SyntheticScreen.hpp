#pragma once
// Test support: a desktop-like BGRA picture that changes from frame to frame (a smooth
// background, grey "text" windows, a box moving across and a band that scrolls), made
// without randomness so every run encodes the same frames. Optionally a square of fresh
// noise each frame, so the encoder always has more to say than its bit rate allows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/video/CapturedFrame.hpp"

namespace aidra::testing {

class SyntheticScreen {
public:
    SyntheticScreen(int width, int height, int noiseSquare = 0)
        : width_(width), height_(height), noise_(noiseSquare), base_(bytes()), pixels_(std::make_shared<std::vector<std::uint8_t>>(bytes())) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                put(base_, x, y, static_cast<std::uint8_t>(40 + 120 * y / height), static_cast<std::uint8_t>(90 + 60 * x / width),
                    static_cast<std::uint8_t>(150 - 80 * y / height));
            }
        }
        // Two windows of dark text on white: 8 × 14 character cells with simple glyphs,
        // words of 2 to 7 characters.
        static constexpr std::uint8_t glyphs[6][8] = {
            {0x3C, 0x42, 0x40, 0x3C, 0x02, 0x42, 0x3C, 0x00}, {0x7E, 0x40, 0x7C, 0x40, 0x40, 0x40, 0x7E, 0x00},
            {0x00, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x3C, 0x00}, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7E, 0x00},
            {0x00, 0x5C, 0x62, 0x42, 0x42, 0x42, 0x42, 0x00}, {0x08, 0x08, 0x3E, 0x08, 0x08, 0x0A, 0x04, 0x00}};
        for (int w = 0; w < 2; ++w) {
            const int x0 = width / 10 + w * width / 2, y0 = height / 8, x1 = x0 + width * 2 / 5, y1 = height * 7 / 8;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const int cell = (x - x0) / 8, line = (y - y0) / 14, gy = (y - y0) % 14 - 3, gx = (x - x0) % 8;
                    const int n = cell + line * 131;
                    // Paragraphs of four lines, ragged on the right, over the upper part of the window.
                    const bool space = (n * 7 + line) % 6 == 0 || line % 5 == 4 || line > 40 ||
                                       cell > 40 + (line * 13) % 17;
                    const bool ink = !space && gy >= 0 && gy < 8 && ((glyphs[(n * 5 + line) % 6][gy] >> (7 - gx)) & 1);
                    const std::uint8_t v = ink ? 30 : 240;
                    put(base_, x, y, v, v, v);
                }
            }
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // Frame `index`, drawn into the one buffer this screen owns (valid until the next call).
    CapturedFrame frame(int index, std::chrono::nanoseconds pts) {
        std::vector<std::uint8_t>& px = *pixels_;
        const int scroll = (index * 2) % std::max(1, height_ / 4);
        const int bandY = height_ / 2, bandH = height_ / 4;
        std::copy(base_.begin(), base_.end(), px.begin());
        for (int y = 0; y < bandH; ++y) {
            const int from = bandY + (y + scroll) % bandH;
            std::copy_n(base_.begin() + offset(0, from), width_ / 2 * 4, px.begin() + offset(0, bandY + y));
        }
        const int box = std::max(8, height_ / 8) & ~1;
        const int bx = (index * 8) % std::max(1, width_ - box) & ~1, by = (height_ / 3) & ~1;
        for (int y = by; y < by + box && y < height_; ++y) {
            for (int x = bx; x < bx + box; ++x) put(px, x, y, 200, 60, 30);
        }
        if (noise_ > 0) {
            std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
            auto next = [&] {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                return state;
            };
            const int nx = static_cast<int>(next() % static_cast<std::uint32_t>(width_ - noise_));
            const int ny = static_cast<int>(next() % static_cast<std::uint32_t>(height_ - noise_));
            for (int y = ny; y < ny + noise_; ++y) {
                for (int x = nx; x < nx + noise_; ++x) {
                    const std::uint32_t r = next();
                    put(px, x, y, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                        static_cast<std::uint8_t>(r >> 16));
                }
            }
        }
        return CapturedFrame{std::shared_ptr<const std::uint8_t>(pixels_, pixels_->data()), width_, height_, width_ * 4,
                             pts, std::nullopt};
    }

private:
    std::size_t bytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4; }
    std::ptrdiff_t offset(int x, int y) const { return (static_cast<std::ptrdiff_t>(y) * width_ + x) * 4; }
    void put(std::vector<std::uint8_t>& px, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = px.data() + offset(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }

    int width_;
    int height_;
    int noise_;
    std::vector<std::uint8_t> base_;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
};

namespace detail {
// Sum of squared byte differences, without the sanitizers' checks: checked, this loop over
// every byte of two pictures took most of a 1080p round trip's time in the sanitizer build.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
inline std::int64_t squaredDifferenceUnchecked(const std::uint8_t* a, const std::uint8_t* b, int n) {
    std::int64_t sum = 0;
    for (int x = 0; x < n; ++x) {
        const int d = a[x] - b[x];
        sum += d * d;
    }
    return sum;
}
}  // namespace detail

// Peak signal-to-noise ratio of a decoded BGRA picture against the source, over the
// three colour channels, in decibels (infinite when identical).
inline double psnrBGRA(const CapturedFrame& source, const std::uint8_t* decoded, int decodedStride) {
    double squared = 0;
    const int n = source.width * 4;
    for (int y = 0; y < source.height && n > 0; ++y) {
        const std::uint8_t* a = source.pixels.get() + static_cast<std::ptrdiff_t>(y) * source.stride;
        const std::uint8_t* b = decoded + static_cast<std::ptrdiff_t>(y) * decodedStride;
        // Alpha is opaque on both sides, so summing all four bytes counts only colour. A row's
        // two ends are read checked, so a picture shorter than it claims still stops the test.
        const int first = a[0] - b[0], last = a[n - 1] - b[n - 1];
        std::int64_t row = first * first;
        if (n > 1) row += last * last + detail::squaredDifferenceUnchecked(a + 1, b + 1, n - 2);
        squared += static_cast<double>(row);
    }
    const double mse = squared / (3.0 * source.width * source.height);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace aidra::testing
