#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/session/VideoSample.hpp"
#include "core/video/CapturedFrame.hpp"
#include "core/video/EncoderError.hpp"
#include "core/video/H264EncoderBackend.hpp"

namespace aidra {

// An encoded frame of the host: the video sample that travels to the viewer.
using EncodedSample = VideoSample;

// Turns the captured frames of one capture into the H.264 stream the viewer decodes:
// real time, one sample out per frame in, key frames only on request, a bit rate with a
// one-second limit, and samples too large for one wire frame dropped while the bit rate
// is lowered. The stream's avcC record and codec string are taken from its first output.
//
// Two locks: `lock_` for the flags, counters, settings and callbacks; `encodeMutex_`
// for the library, which is not thread-safe (taken first when both are needed). The
// callbacks run on the thread that submitted the frame, after both are released.
class H264Encoder {
public:
    using Settings = H264EncoderSettings;
    using SampleHandler = std::function<void(const EncodedSample&)>;
    using OversizeHandler = std::function<void(std::size_t bytes, std::int64_t newBitrate)>;
    using FailureHandler = std::function<void(const EncoderError&)>;

    // The largest sample delivered: with the video header and the sealing overhead it
    // fills a wire frame's payload limit exactly.
    static constexpr std::size_t maxSampleBytes = 4'194'270;
    static constexpr std::int64_t minimumBitrate = 400'000;

    // Throws EncoderError::sessionCreation when the library refuses the settings.
    H264Encoder(Settings settings, SampleHandler onSample, const H264BackendFactory& openBackend);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // Encodes one frame; nothing for a frame without an image or after close(). Throws
    // EncoderError::encodeFailed for this frame only; a key-frame request it took stays.
    void encode(const CapturedFrame& frame);
    void requestKeyframe();
    void update(std::int64_t maxBitrate, std::int64_t maxFPS);
    // Applies bit rate and frame rate from the current settings.
    void configure();
    // Completes pending frames (their samples are still delivered) and ends the stream, once.
    void close();

    Settings settings() const;
    std::int64_t oversizeDropped() const;
    std::optional<Bytes> avcc() const;
    std::optional<std::string> codecString() const;
    std::vector<std::string> rejectedProperties() const;
    void setOnOversizeSample(OversizeHandler handler);
    void setOnFailure(FailureHandler handler);

private:
    void handle(std::vector<EncodedOutput>& outputs, const std::optional<StreamFormat>& format);
    void captureFormat(const std::optional<StreamFormat>& format);
    void reportFailure(const EncoderError& error);
    bool hasAvcc() const;

    const SampleHandler onSample_;

    mutable std::mutex lock_;
    Settings settings_;
    std::int64_t oversizeDropped_ = 0;
    OversizeHandler onOversizeSample_;
    FailureHandler onFailure_;
    bool keyframeRequested_ = true;
    bool closed_ = false;
    bool failureReported_ = false;
    std::optional<Bytes> avcc_;
    std::optional<std::string> codecString_;
    std::vector<std::string> rejectedProperties_;

    std::mutex encodeMutex_;
    std::unique_ptr<H264EncoderBackend> backend_;
};

}  // namespace aidra
