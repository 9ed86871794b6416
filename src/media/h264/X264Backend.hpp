#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/video/H264EncoderBackend.hpp"

struct x264_param_t;

namespace aidra {

struct X264Options {
    // superfast is the fastest preset that keeps CABAC, so the stream stays Main profile;
    // it encodes 1080p well inside a 30 fps budget.
    std::string preset = "superfast";
    int threads = 0;  // 0: x264 decides
};

// The rate x264 is given for the settings. Peer values are clamped here: the frame rate
// to 1..240 and the bit rate to 100 kbit/s..200 Mbit/s. x264 keeps the frame rate it was
// opened with (a reconfiguration cannot change it) and spends bitrate ÷ fps per frame, so
// at another rate the bit rates are scaled by openFPS ÷ fps to keep the real budget. The
// buffer is half a second of the real bit rate: any one-second window then stays within
// 1.5 × maxBitrate.
struct X264RatePlan {
    int fps = 1;
    int bitrateKbit = 0;
    int vbvMaxKbit = 0;
    int vbvBufferKbit = 0;

    friend bool operator==(const X264RatePlan&, const X264RatePlan&) = default;
};
X264RatePlan x264RatePlan(const H264EncoderSettings& settings, int openFPS);

// Fills `param` for a real-time stream of the settings: zero latency, one output per
// input, Main profile, length-prefixed NAL units with the parameter sets out of band, no
// key frame unless forced, the rate plan, and BT.601 limited range with sRGB primaries
// and transfer told in the VUI. Returns the short names of what x264 refused.
std::vector<std::string> x264Params(x264_param_t& param, const H264EncoderSettings& settings,
                                    const X264Options& options);

// Opens x264 for the settings; throws EncoderError::sessionCreation(0) when it refuses.
std::unique_ptr<H264EncoderBackend> openX264Backend(const H264EncoderSettings& settings,
                                                    const X264Options& options = {});
H264BackendFactory x264BackendFactory(X264Options options = {});

}  // namespace aidra
