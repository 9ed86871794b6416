#pragma once
// libx264 opened with exactly the settings our encoder gives it, for benchmarks that set our
// encoder beside the bare library: BGRA to I420 with libyuv, then x264 on that picture.
#include <x264.h>

#include <cstdint>
#include <libyuv/convert_from_argb.h>

#include "core/video/CapturedFrame.hpp"
#include "media/h264/X264Backend.hpp"

namespace aidra {

class BareX264 {
public:
    explicit BareX264(const H264EncoderSettings& settings) : width_(static_cast<int>(settings.width)), height_(static_cast<int>(settings.height)) {
        x264_param_t param;
        x264Params(param, settings, X264Options{});
        encoder_ = x264_encoder_open(&param);
        x264_picture_alloc(&picture_, X264_CSP_I420, width_, height_);
    }
    ~BareX264() {
        x264_picture_clean(&picture_);
        x264_encoder_close(encoder_);
    }
    BareX264(const BareX264&) = delete;
    BareX264& operator=(const BareX264&) = delete;

    void convert(const CapturedFrame& f) {
        libyuv::ARGBToI420(f.pixels.get(), f.stride, picture_.img.plane[0], picture_.img.i_stride[0],
                           picture_.img.plane[1], picture_.img.i_stride[1], picture_.img.plane[2],
                           picture_.img.i_stride[2], width_, height_);
    }
    // Encodes the picture last converted; the bytes that came out.
    std::size_t encode() {
        picture_.i_pts = pts_++;
        picture_.i_type = X264_TYPE_AUTO;
        x264_nal_t* nals;
        int count;
        x264_picture_t output;
        return static_cast<std::size_t>(x264_encoder_encode(encoder_, &nals, &count, &picture_, &output));
    }
    std::size_t encode(const CapturedFrame& f) {
        convert(f);
        return encode();
    }

private:
    int width_, height_;
    x264_t* encoder_;
    x264_picture_t picture_;
    std::int64_t pts_ = 0;
};

}  // namespace aidra
