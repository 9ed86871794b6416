#pragma once
#include <cstdint>
#include <memory>

struct AVFrame;

namespace aidra {

// One decoded picture. Copies share the decoder's buffers: nothing is copied until a
// consumer converts the picture for display.
class DecodedFrame {
public:
    enum class Layout : std::uint8_t { yuv420, yuv422, yuv444, other };  // 8-bit planar
    enum class Matrix : std::uint8_t { bt601, bt709 };

    DecodedFrame() = default;
    // Takes ownership of a frame that holds a picture.
    explicit DecodedFrame(AVFrame* frame);
    // A new 4:2:0 picture of one colour, BT.601 limited range (black by default), for
    // fakes and tests; empty when it cannot be made.
    static DecodedFrame allocate(int width, int height, std::uint8_t y = 16, std::uint8_t u = 128,
                                 std::uint8_t v = 128);

    bool empty() const { return frame_ == nullptr; }
    int width() const;
    int height() const;
    Layout layout() const;
    Matrix matrix() const;
    bool fullRange() const;
    // Planes 0 (Y), 1 (U) and 2 (V).
    const std::uint8_t* plane(int index) const;
    int stride(int index) const;
    const AVFrame* avFrame() const { return frame_.get(); }

    // Converts to 32-bit BGRA (B, G, R, A bytes; opaque) with the picture's own matrix
    // and range, scaled to dstWidth × dstHeight when they differ from the picture's size.
    // False for a layout it cannot convert or a destination size below 1.
    bool toBGRA(std::uint8_t* dst, int dstStride) const { return toBGRA(dst, dstStride, width(), height()); }
    bool toBGRA(std::uint8_t* dst, int dstStride, int dstWidth, int dstHeight) const;

private:
    std::shared_ptr<AVFrame> frame_;
};

}  // namespace aidra
