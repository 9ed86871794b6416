/*
 * Holds a libavcodec picture under a shared owner and converts it for display with libyuv. It
 * recognises 8-bit planar 4:2:0, 4:2:2 and 4:4:4 pictures, including the full-range J formats. The
 * frame's colour space and range select libyuv's conversion constants. When the destination size
 * differs from the picture's, toBGRA first scales the planes into per-thread buffers, then
 * converts them to libyuv's ARGB, which is B, G, R, A in memory.
 */
#include "media/h264/DecodedFrame.hpp"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

namespace aidra {

namespace {

// Serves as the shared owner's deleter; av_frame_free releases the frame's buffer references along
// with the frame.
void freeFrame(AVFrame* frame) { av_frame_free(&frame); }

const libyuv::YuvConstants* constantsFor(DecodedFrame::Matrix matrix, bool fullRange) {
    if (matrix == DecodedFrame::Matrix::bt709) return fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    // Every matrix other than BT.709 uses BT.601 constants; JPEG is libyuv's full-range BT.601
    // set.
    return fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// Planes of a picture scaled for display, kept per thread so that repeated
// conversions do not allocate.
struct ScaledPlanes {
    // Each buffer keeps the capacity of the largest scale done on its thread. thread_local gives
    // each thread its own buffers, so conversions on different threads never share them.
    std::vector<std::uint8_t> y, u, v;
};

}  // namespace

// Copies of the DecodedFrame share this one AVFrame, which is freed with the last copy.
DecodedFrame::DecodedFrame(AVFrame* frame) : frame_(frame, freeFrame) {}

DecodedFrame DecodedFrame::allocate(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return {};
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // SMPTE 170M with MPEG range is limited-range BT.601, which matches the default 16/128/128
    // black.
    frame->colorspace = AVCOL_SPC_SMPTE170M;
    frame->color_range = AVCOL_RANGE_MPEG;
    // A size below 1 is refused after the frame struct exists, so that struct is freed here;
    // alignment 0 lets the library choose.
    if (width < 1 || height < 1 || av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return {};
    }
    const std::uint8_t values[3] = {y, u, v};
    for (int p = 0; p < 3; ++p) {
        // Chroma rows round up, so height 5 gives 3 rows. Whole lines are filled, including any
        // stride padding.
        const int rows = p == 0 ? height : (height + 1) / 2;
        std::fill_n(frame->data[p], static_cast<std::size_t>(frame->linesize[p]) * static_cast<std::size_t>(rows),
                    values[p]);
    }
    return DecodedFrame(frame);
}

int DecodedFrame::width() const { return frame_ ? frame_->width : 0; }
int DecodedFrame::height() const { return frame_ ? frame_->height : 0; }

DecodedFrame::Layout DecodedFrame::layout() const {
    if (!frame_) return Layout::other;
    switch (frame_->format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P: return Layout::yuv420;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P: return Layout::yuv422;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P: return Layout::yuv444;
        default: return Layout::other;
    }
}

DecodedFrame::Matrix DecodedFrame::matrix() const {
    // Unspecified counts as BT.601, the matrix our encoder converts with and signals.
    return frame_ && frame_->colorspace == AVCOL_SPC_BT709 ? Matrix::bt709 : Matrix::bt601;
}

bool DecodedFrame::fullRange() const {
    if (!frame_) return false;
    switch (frame_->format) {
        // The J formats are full range whatever color_range says.
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P: return true;
        default: return frame_->color_range == AVCOL_RANGE_JPEG;
    }
}

const std::uint8_t* DecodedFrame::plane(int index) const {
    // An empty frame or an index outside 0–2 gives null, and stride() gives 0 for the same cases.
    return frame_ && index >= 0 && index < 3 ? frame_->data[index] : nullptr;
}

int DecodedFrame::stride(int index) const { return frame_ && index >= 0 && index < 3 ? frame_->linesize[index] : 0; }

bool DecodedFrame::toBGRA(std::uint8_t* dst, int dstStride, int dstWidth, int dstHeight) const {
    const Layout kind = layout();
    // An empty frame has layout other and width 0, so it is refused here before frame_ is
    // dereferenced.
    if (kind == Layout::other || dstWidth < 1 || dstHeight < 1 || width() < 1 || height() < 1) return false;
    const auto* constants = constantsFor(matrix(), fullRange());
    const std::uint8_t* y = frame_->data[0];
    const std::uint8_t* u = frame_->data[1];
    const std::uint8_t* v = frame_->data[2];
    // Strides may include padding, so they can exceed the plane widths.
    int ys = frame_->linesize[0], us = frame_->linesize[1], vs = frame_->linesize[2];
    if (dstWidth != width() || dstHeight != height()) {
        thread_local ScaledPlanes scaled;
        // 4:2:0 halves both chroma sides, 4:2:2 only the width, 4:4:4 neither, rounding up: a
        // 641×361 destination gets 321×181 chroma planes in 4:2:0.
        const int cw = kind == Layout::yuv444 ? dstWidth : (dstWidth + 1) / 2;
        const int ch = kind == Layout::yuv420 ? (dstHeight + 1) / 2 : dstHeight;
        scaled.y.resize(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight));
        scaled.u.resize(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
        scaled.v.resize(scaled.u.size());
        int r = -1;
        switch (kind) {
            case Layout::yuv420:
                r = libyuv::I420Scale(y, ys, u, us, v, vs, width(), height(), scaled.y.data(), dstWidth, scaled.u.data(),
                                      cw, scaled.v.data(), cw, dstWidth, dstHeight, libyuv::kFilterBilinear);
                break;
            case Layout::yuv422:
                r = libyuv::I422Scale(y, ys, u, us, v, vs, width(), height(), scaled.y.data(), dstWidth, scaled.u.data(),
                                      cw, scaled.v.data(), cw, dstWidth, dstHeight, libyuv::kFilterBilinear);
                break;
            case Layout::yuv444:
                r = libyuv::I444Scale(y, ys, u, us, v, vs, width(), height(), scaled.y.data(), dstWidth, scaled.u.data(),
                                      cw, scaled.v.data(), cw, dstWidth, dstHeight, libyuv::kFilterBilinear);
                break;
            case Layout::other: break;
        }
        // libyuv returns 0 on success; any other result abandons the conversion.
        if (r != 0) return false;
        y = scaled.y.data();
        u = scaled.u.data();
        v = scaled.v.data();
        // The scaled planes are tightly packed, so their strides equal their widths.
        ys = dstWidth;
        us = vs = cw;
    }
    // The same matrix constants apply whether the planes were scaled or not.
    switch (kind) {
        case Layout::yuv420:
            return libyuv::I420ToARGBMatrix(y, ys, u, us, v, vs, dst, dstStride, constants, dstWidth, dstHeight) == 0;
        case Layout::yuv422:
            return libyuv::I422ToARGBMatrix(y, ys, u, us, v, vs, dst, dstStride, constants, dstWidth, dstHeight) == 0;
        case Layout::yuv444:
            return libyuv::I444ToARGBMatrix(y, ys, u, us, v, vs, dst, dstStride, constants, dstWidth, dstHeight) == 0;
        case Layout::other: break;
    }
    return false;
}

}  // namespace aidra
