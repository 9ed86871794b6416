#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/dispatch/Executor.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "core/session/VideoSample.hpp"
#include "core/video/VideoDecoderConfigError.hpp"
#include "media/h264/DecodedFrame.hpp"
#include "media/h264/VideoDecoderBackend.hpp"

namespace aidra {

// Turns the host's H.264 stream into pictures for the session window. Work never piles
// up: at most maxQueuedFrames samples wait; past that samples are dropped until the next
// key frame, with one key-frame request per overflow. Every failure also ends in a
// key-frame request so the picture recovers by itself.
//
// Decoding runs on the executor given (the decoder's own serial queue), which alone
// touches the session; `lock_` guards the counters. Callbacks are set before the first
// use and never called under the lock: onError and onNeedKeyframe on the queue, onFrame
// on the thread the library delivers pictures on.
class VideoDecoder : public std::enable_shared_from_this<VideoDecoder> {
    struct Token {};

public:
    using ConfigError = VideoDecoderConfigError;
    using FrameHandler = std::function<void(const DecodedFrame& frame, std::chrono::microseconds pts)>;

    static constexpr std::int64_t maxDimension = 16384;
    static constexpr std::int64_t maxQueuedFrames = 8;

    struct Counters {
        std::int64_t decoded = 0;
        std::int64_t dropped = 0;
        friend bool operator==(const Counters&, const Counters&) = default;
    };

    // The label of the serial queue the owner gives the decoder.
    static std::string queueLabel();
    static std::shared_ptr<VideoDecoder> make(ExecutorRef queue, std::shared_ptr<VideoDecoderBackend> backend);
    VideoDecoder(Token, ExecutorRef queue, std::shared_ptr<VideoDecoderBackend> backend);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    FrameHandler onFrame;
    std::function<void()> onNeedKeyframe;
    std::function<void(const std::string&)> onError;

    // Runs on the queue (inline when called there) and waits; throws ConfigError and
    // leaves the current session untouched when the configuration is refused before a
    // new session is attempted. Neither this nor reset() may be called from onFrame
    // (std::logic_error): the session is in use there.
    void configure(const MediaConfigPayload& config);
    // Returns at once; the sample is decoded later on the queue.
    void decode(VideoSample sample);
    // Runs on the queue and waits: ends the session; later samples count as dropped
    // until the next configuration.
    void reset();
    Counters counters() const;

private:
    template <class F>
    void onQueue(F&& work);
    void install(const MediaConfigPayload& config);
    void decodeSample(const VideoSample& sample);
    void frameDecoded(std::int32_t status, std::optional<DecodedFrame> frame, std::int64_t ptsMicros);
    void fail(const std::string& text);
    void requestKeyframe();
    void endSession();
    void countDropped();

    const ExecutorRef queue_;
    const std::shared_ptr<VideoDecoderBackend> backend_;

    mutable std::mutex lock_;
    std::int64_t decoded_ = 0;
    std::int64_t dropped_ = 0;
    std::int64_t queuedFrames_ = 0;
    bool waitingAfterOverflow_ = false;

    // On the queue only.
    std::unique_ptr<VideoDecoderSession> session_;
    std::optional<Bytes> format_;  // the avcC record rebuilt from the parsed parameter sets
    std::optional<MediaConfigPayload> config_;
    bool awaitingKeyframe_ = true;
    bool inDecode_ = false;
};

}  // namespace aidra
