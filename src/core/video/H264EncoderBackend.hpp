#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/Bytes.hpp"
#include "core/video/CapturedFrame.hpp"

namespace aidra {

// What the host's encoder is asked for; equal when every field is equal.
struct H264EncoderSettings {
    std::int64_t width = 0;  // pixels; each must fit a signed 32-bit integer
    std::int64_t height = 0;
    std::int64_t maxBitrate = 0;  // bits per second
    std::int64_t maxFPS = 0;

    friend bool operator==(const H264EncoderSettings&, const H264EncoderSettings&) = default;
};

// One frame as the encoding library hands it out: NAL units each preceded by a
// big-endian length of the stream's length size.
struct EncodedOutput {
    Bytes data;
    bool isKeyframe = true;
    std::optional<std::chrono::nanoseconds> pts;  // the submitted frame's time; none when unknown
};

// The stream's description as the library reports it: its NAL length size, its
// parameter sets (the sequence parameter set first) and an avcC record it carries.
struct StreamFormat {
    int nalLengthSize = 4;
    std::vector<Bytes> parameterSets;
    std::optional<Bytes> carriedAvcC;
};

// The encoding library behind H264Encoder. Not thread-safe: the encoder calls it under
// its own lock. Real time, no reordering, key frames only when asked for.
class H264EncoderBackend {
public:
    virtual ~H264EncoderBackend() = default;

    // Applies the bit rate, its one-second limit and the frame rate; returns the short
    // names of the settings the library refused.
    virtual std::vector<std::string> configure(const H264EncoderSettings& settings) = 0;
    // Encodes one frame, as a key frame when asked, and appends what comes out.
    // Returns 0 or the library's negative status.
    virtual std::int32_t encode(const CapturedFrame& frame, bool keyframe, std::vector<EncodedOutput>& out) = 0;
    // Appends every frame still pending.
    virtual void flush(std::vector<EncodedOutput>& out) = 0;
    // None when the library cannot describe its stream.
    virtual std::optional<StreamFormat> format() = 0;
};

// Opens the library for the settings; throws EncoderError::sessionCreation when it refuses.
using H264BackendFactory = std::function<std::unique_ptr<H264EncoderBackend>(const H264EncoderSettings&)>;

}  // namespace aidra
