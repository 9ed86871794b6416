/*
 * Encodes BGRA captured frames to length-prefixed H.264 with x264 for a real-time stream.
 * openX264Backend() fills the parameters through x264Params(), opens the encoder and allocates one
 * I420 picture, then hands both to X264Backend, which frees them. Each encode() converts the frame
 * into that picture, gives it a running x264 pts and queues the capture timestamp in pending_;
 * collect() matches each output to its timestamp. x264RatePlan() turns the peer's settings into
 * ABR and VBV values, at open and on each configure(), which can change the rate but not the frame
 * rate.
 */
#include "media/h264/X264Backend.hpp"

#include <cstdint>
// x264.h needs the fixed-width types first.
#include <x264.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include <libyuv/convert_from_argb.h>

#include "core/video/EncoderError.hpp"

namespace aidra {

namespace {

constexpr std::int64_t minFPS = 1;
constexpr std::int64_t maxFPS = 240;
constexpr std::int64_t minBitrate = 100'000;
constexpr std::int64_t maxBitrate = 200'000'000;
// A frame that does not match the stream's size: the status x264 would give a bad picture.
constexpr std::int32_t frameMismatchStatus = -1;
// VUI codes: sRGB primaries (BT.709), sRGB transfer, BT.601 matrix, limited range.
constexpr int vuiPrimariesBT709 = 1;
constexpr int vuiTransferSRGB = 13;
constexpr int vuiMatrixSMPTE170M = 6;

// Width and height are cast to int for x264, so openX264Backend refuses values outside int32
// first.
bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Rounds bits per second to the nearest kbit, with 1 as the floor: 1,499 gives 1, 1,500 gives 2, 0
// gives 1.
int kbit(std::int64_t bits) {
    return static_cast<int>(std::clamp<std::int64_t>((bits + 500) / 1000, 1, std::numeric_limits<int>::max()));
}

// Average bit rate mode with a VBV cap. The same fields are written at open and on
// reconfiguration.
void applyRate(x264_param_t& p, const X264RatePlan& plan) {
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = plan.bitrateKbit;
    p.rc.i_vbv_max_bitrate = plan.vbvMaxKbit;
    p.rc.i_vbv_buffer_size = plan.vbvBufferKbit;
}

class X264Backend final : public H264EncoderBackend {
public:
    // Takes the encoder and the picture x264 allocated for it.
    X264Backend(x264_t* encoder, const x264_picture_t& picture, const x264_param_t& param,
                std::vector<std::string> refused)
        : encoder_(encoder),
          openFPS_(static_cast<int>(param.i_fps_num)),
          width_(param.i_width),
          height_(param.i_height),
          refusedAtOpen_(std::move(refused)),
          picture_(picture) {}

    ~X264Backend() override {
        x264_picture_clean(&picture_);
        x264_encoder_close(encoder_);
    }

    std::vector<std::string> configure(const H264EncoderSettings& settings) override {
        // Names refused at open are reported once, with the first configure, and then cleared.
        std::vector<std::string> refused = std::exchange(refusedAtOpen_, {});
        x264_param_t p;
        x264_encoder_parameters(encoder_, &p);
        // Starts from the encoder's current parameters so only the rate changes; openFPS_ stays
        // the frame rate x264 was opened with.
        applyRate(p, x264RatePlan(settings, openFPS_));
        if (x264_encoder_reconfig(encoder_, &p) < 0) {
            refused.emplace_back("AverageBitRate");
            refused.emplace_back("DataRateLimits");
        }
        return refused;
    }

    std::int32_t encode(const CapturedFrame& frame, bool keyframe, std::vector<EncodedOutput>& out) override {
        // Only frames of the opened size fit the allocated picture.
        if (frame.width != width_ || frame.height != height_ || !frame.hasImage()) return frameMismatchStatus;
        const x264_image_t& img = picture_.img;
        // libyuv's ARGB is B, G, R, A in memory, our BGRA; BT.601 limited range.
        libyuv::ARGBToI420(frame.pixels.get(), frame.stride, img.plane[0], img.i_stride[0], img.plane[1],
                           img.i_stride[1], img.plane[2], img.i_stride[2], width_, height_);
        // IDR when a key frame is asked for, otherwise x264 chooses. With infinite keyint and
        // scenecut off, key frames come only when forced here.
        picture_.i_type = keyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
        picture_.i_pts = nextPts_++;
        // The pair ties x264's pts to the capture time, so collect() can restore it on an output
        // that may belong to an earlier input.
        pending_.emplace_back(picture_.i_pts, frame.pts);
        return collect(&picture_, out);
    }

    void flush(std::vector<EncodedOutput>& out) override {
        // Drains as many outputs as x264 reports delayed, and stops at the first error.
        for (int left = x264_encoder_delayed_frames(encoder_); left > 0; --left) {
            if (collect(nullptr, out) < 0) break;
        }
    }

    std::optional<StreamFormat> format() override {
        x264_nal_t* nals = nullptr;
        int count = 0;
        if (x264_encoder_headers(encoder_, &nals, &count) < 0) return std::nullopt;
        StreamFormat format;
        // The outer loop by type puts every SPS before any PPS, whatever order x264 returns them
        // in.
        for (int type : {NAL_SPS, NAL_PPS}) {
            for (int i = 0; i < count; ++i) {
                // Each unit starts with its 4-byte length.
                if (nals[i].i_type != type || nals[i].i_payload <= 4) continue;
                // Strips the 4-byte length prefix and keeps the bare parameter set.
                format.parameterSets.emplace_back(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
            }
        }
        return format;
    }

private:
    std::int32_t collect(x264_picture_t* input, std::vector<EncodedOutput>& out) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t output;
        const int size = x264_encoder_encode(encoder_, &nals, &count, input, &output);
        if (size < 0) {
            // The pending entry just pushed for this input produced nothing, so it is withdrawn to
            // keep pending_ in step with x264.
            if (input) pending_.pop_back();
            return size;
        }
        // No output yet for this call, which is not an error.
        if (size == 0 || count == 0) return 0;
        // The units of one frame are contiguous, each already behind its 4-byte length.
        EncodedOutput encoded;
        // size covers all units of the frame from the first payload, so they are copied as one
        // block.
        encoded.data.assign(nals[0].p_payload, nals[0].p_payload + size);
        encoded.isKeyframe = output.b_keyframe != 0;
        // Entries below the output's pts belong to inputs that produced no frame and are
        // discarded; the equal one gives the output its capture timestamp. If none matches, pts
        // keeps its default.
        while (!pending_.empty() && pending_.front().first <= output.i_pts) {
            if (pending_.front().first == output.i_pts) encoded.pts = pending_.front().second;
            pending_.pop_front();
        }
        out.push_back(std::move(encoded));
        return 0;
    }

    x264_t* encoder_;
    int openFPS_;
    int width_;
    int height_;
    std::vector<std::string> refusedAtOpen_;
    x264_picture_t picture_;
    // Counts inputs from 0, one per encode call.
    std::int64_t nextPts_ = 0;
    std::deque<std::pair<std::int64_t, std::optional<std::chrono::nanoseconds>>> pending_;
};

}  // namespace

X264RatePlan x264RatePlan(const H264EncoderSettings& settings, int openFPS) {
    // Example: maxFPS 30 on an encoder opened at 60 with maxBitrate 6,000,000 gives scaled
    // 6,000,000 × 60 ÷ 30 = 12,000,000. Bit rate and VBV max are then 12,000 kbit and the buffer
    // 3,000 kbit. The product stays within int64, since it is at most 2e8 × 240.
    const std::int64_t fps = std::clamp(settings.maxFPS, minFPS, maxFPS);
    const std::int64_t bitrate = std::clamp(settings.maxBitrate, minBitrate, maxBitrate);
    const std::int64_t scaled = bitrate * std::clamp<std::int64_t>(openFPS, minFPS, maxFPS) / fps;
    return {static_cast<int>(fps), kbit(scaled), kbit(scaled), kbit(bitrate / 2)};
}

std::vector<std::string> x264Params(x264_param_t& p, const H264EncoderSettings& settings,
                                    const X264Options& options) {
    std::vector<std::string> refused;
    // If the preset or the zerolatency tune is unknown, x264's defaults are used and RealTime is
    // reported as refused.
    if (x264_param_default_preset(&p, options.preset.c_str(), "zerolatency") < 0) {
        x264_param_default(&p);
        refused.emplace_back("RealTime");
    }
    p.i_log_level = X264_LOG_ERROR;
    p.i_threads = options.threads > 0 ? options.threads : X264_THREADS_AUTO;
    p.i_width = static_cast<int>(settings.width);
    p.i_height = static_cast<int>(settings.height);
    p.i_csp = X264_CSP_I420;
    // At open, openFPS equals the clamped fps, so the plan does no scaling yet.
    const X264RatePlan plan = x264RatePlan(settings, static_cast<int>(std::clamp(settings.maxFPS, minFPS, maxFPS)));
    p.i_fps_num = static_cast<std::uint32_t>(plan.fps);
    p.i_fps_den = 1;
    // Constant frame rate input: with variable input x264 holds one frame back.
    p.b_vfr_input = 0;
    // No B-frames, so an output never waits on later inputs.
    p.i_bframe = 0;
    p.b_annexb = 0;
    // Headers are not repeated in the stream; format() fetches them out of band.
    p.b_repeat_headers = 0;
    p.b_aud = 0;
    p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
    p.i_scenecut_threshold = 0;
    p.vui.i_colorprim = vuiPrimariesBT709;
    p.vui.i_transfer = vuiTransferSRGB;
    p.vui.i_colmatrix = vuiMatrixSMPTE170M;
    p.vui.b_fullrange = 0;
    applyRate(p, plan);
    // A failure is reported as ProfileLevel and the parameters are used as they stand.
    if (x264_param_apply_profile(&p, "main") < 0) refused.emplace_back("ProfileLevel");
    return refused;
}

std::unique_ptr<H264EncoderBackend> openX264Backend(const H264EncoderSettings& settings,
                                                    const X264Options& options) {
    if (!fitsInt32(settings.width) || !fitsInt32(settings.height)) throw EncoderError::sessionCreation(0);
    x264_param_t p;
    auto refused = x264Params(p, settings, options);
    x264_t* encoder = x264_encoder_open(&p);
    if (!encoder) throw EncoderError::sessionCreation(0);
    x264_picture_t picture;
    x264_picture_init(&picture);
    // The encoder is closed here because X264Backend, which would otherwise free it, has not been
    // built yet.
    if (x264_picture_alloc(&picture, X264_CSP_I420, p.i_width, p.i_height) < 0) {
        x264_encoder_close(encoder);
        throw EncoderError::sessionCreation(0);
    }
    return std::make_unique<X264Backend>(encoder, picture, p, std::move(refused));
}

H264BackendFactory x264BackendFactory(X264Options options) {
    // Each call opens a new encoder with the same captured options.
    return [options = std::move(options)](const H264EncoderSettings& settings) {
        return openX264Backend(settings, options);
    };
}

}  // namespace aidra
