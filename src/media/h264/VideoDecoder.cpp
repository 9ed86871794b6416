/*
 * Decodes an H.264 sample stream through a backend session on a serial executor. decode() admits
 * samples under lock_ and posts them to the queue, where decodeSample() checks them and feeds them
 * to the session; pictures come back through frameDecoded() on the library's thread. configure()
 * and reset() run install() or endSession() on the queue and block the caller until done, so
 * session_, format_, config_ and awaitingKeyframe_ are only touched there. Malformed, refused or
 * undecodable samples go through fail(), which reports the problem and asks for a key frame.
 */
#include "media/h264/VideoDecoder.hpp"

#include <exception>
#include <future>
#include <limits>
#include <stdexcept>
#include <utility>

extern "C" {
#include <libavutil/error.h>
}

#include "aidra/BuildConfig.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/video/H264.hpp"

namespace aidra {

std::string VideoDecoder::queueLabel() { return std::string(build::kAppIdentifierPrefix) + ".aidra.console.decoder"; }

std::shared_ptr<VideoDecoder> VideoDecoder::make(ExecutorRef queue, std::shared_ptr<VideoDecoderBackend> backend) {
    return std::make_shared<VideoDecoder>(Token{}, std::move(queue), std::move(backend));
}

VideoDecoder::VideoDecoder(Token, ExecutorRef queue, std::shared_ptr<VideoDecoderBackend> backend)
    : queue_(std::move(queue)), backend_(std::move(backend)) {}

VideoDecoder::~VideoDecoder() {
    if (session_) session_->invalidate();
}

template <class F>
void VideoDecoder::onQueue(F&& work) {
    if (queue_->isCurrent()) {
        // On the queue the work runs inline. inDecode_ is true only while session_->decode is
        // running, so getting here then means the call came from inside that decode, where the
        // session is in use.
        if (inDecode_) throw std::logic_error("VideoDecoder: configure or reset from its own callback");
        work();
        return;
    }
    // Off the queue the work is posted and the caller blocks on the promise. That wait keeps the
    // by-reference captures of work and done alive, and it rethrows any ConfigError on the
    // caller's thread.
    std::promise<void> done;
    queue_->post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void VideoDecoder::configure(const MediaConfigPayload& config) {
    onQueue([&] { install(config); });
}

void VideoDecoder::reset() {
    onQueue([&] { endSession(); });
}

VideoDecoder::Counters VideoDecoder::counters() const {
    std::lock_guard l(lock_);
    return {decoded_, dropped_};
}

void VideoDecoder::decode(VideoSample sample) {
    std::lock_guard l(lock_);
    // A sample is admitted while fewer than maxQueuedFrames (8) are pending, and after an overflow
    // only once a key frame arrives. Example: with 8 pending, the 9th sample is dropped and sets
    // waitingAfterOverflow_; later delta frames are then dropped even after the queue drains,
    // until a key frame finds room.
    if (queuedFrames_ < maxQueuedFrames && (!waitingAfterOverflow_ || sample.isKeyframe)) {
        if (sample.isKeyframe) waitingAfterOverflow_ = false;
        ++queuedFrames_;
        queue_->post([weak = weak_from_this(), sample = std::move(sample)] {
            if (auto self = weak.lock()) {
                self->decodeSample(sample);
                std::lock_guard l(self->lock_);
                // The slot is freed only after decodeSample returns, so a slow decode keeps
                // counting against the limit.
                --self->queuedFrames_;
            }
        });
        return;
    }
    ++dropped_;
    // One key-frame request per overflow, however many samples it drops.
    if (!std::exchange(waitingAfterOverflow_, true)) {
        queue_->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // awaitingKeyframe_ belongs to the queue, so it is set here and not under lock_;
                // decodeSample then discards non-key samples until a key frame arrives.
                self->awaitingKeyframe_ = true;
                self->requestKeyframe();
            }
        });
    }
}

void VideoDecoder::install(const MediaConfigPayload& config) {
    // All checks run before endSession(), so a refused configuration leaves the running session in
    // place.
    if (config.width < 1 || config.width > maxDimension || config.height < 1 || config.height > maxDimension) {
        throw ConfigError::dimensions(config.width, config.height);
    }
    const auto record = config.avccBytes();
    if (!record) throw ConfigError::unreadableAVCC();
    const H264::ParameterSets sets = H264::parseAvcC(*record);
    // The library is given the record rebuilt from what was parsed, never the peer's bytes.
    auto format = H264::avcC(sets.sps, sets.pps, H264::streamLengthSize);
    if (!format) throw ConfigError::formatDescription(AVERROR_INVALIDDATA);
    // From here on the old session is gone even if opening the new one fails; decodeSample then
    // counts each sample as dropped until a later configure succeeds.
    endSession();
    std::int32_t status = 0;
    auto session = backend_->openSession(*format, static_cast<int>(config.width), static_cast<int>(config.height),
                                         status);
    if (!session) throw ConfigError::session(status);
    session_ = std::move(session);
    format_ = std::move(format);
    config_ = config;
    // A fresh session waits for, and asks for, a key frame before it takes any delta frames.
    awaitingKeyframe_ = true;
    requestKeyframe();
}

void VideoDecoder::decodeSample(const VideoSample& sample) {
    if (!session_ || !format_) {
        countDropped();
        return;
    }
    if (awaitingKeyframe_ && !sample.isKeyframe) {
        countDropped();
        return;
    }
    if (!H264::isValidLengthPrefixed(sample.data, H264::streamLengthSize)) {
        countDropped();
        fail(tr("échantillon H.264 mal formé"));
        return;
    }
    awaitingKeyframe_ = false;
    constexpr auto ptsLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Timestamps above the int64 range are clamped, not wrapped: 2^64−1 µs becomes 2^63−1 instead
    // of a negative value.
    const auto pts = static_cast<std::int64_t>(std::min(sample.ptsMicros, ptsLimit));
    inDecode_ = true;
    const auto result = session_->decode(
        sample.data, pts, [weak = weak_from_this()](std::int32_t status, std::optional<DecodedFrame> frame, std::int64_t at) {
            if (auto self = weak.lock()) self->frameDecoded(status, std::move(frame), at);
        });
    inDecode_ = false;
    switch (result.outcome) {
        case VideoDecoderSession::Outcome::accepted: break;
        case VideoDecoderSession::Outcome::unwrappable:
            countDropped();
            fail(tr("échantillon H.264 inemballable"));
            break;
        case VideoDecoderSession::Outcome::invalidSession:
            // The sample is lost uncounted; the rebuilt session asks for a key frame.
            if (!config_) break;
            try {
                // install() assigns config_, so it gets a copy and not a reference into the field
                // it overwrites.
                const MediaConfigPayload kept = *config_;
                install(kept);
            } catch (const ConfigError& e) {
                fail(e.description());
            }
            break;
        case VideoDecoderSession::Outcome::refused:
            countDropped();
            fail(tr("décodage refusé (OSStatus {0})", {std::to_string(result.status)}));
            break;
    }
}

void VideoDecoder::frameDecoded(std::int32_t status, std::optional<DecodedFrame> frame, std::int64_t ptsMicros) {
    if (status != 0) {
        countDropped();
        // This runs on the library's thread. fail() touches awaitingKeyframe_ and onError is
        // called on the queue, so the report is posted there.
        queue_->post([weak = weak_from_this(), status] {
            if (auto self = weak.lock()) self->fail(tr("image non décodée (OSStatus {0})", {std::to_string(status)}));
        });
        return;
    }
    // A successful callback that carries no picture counts as neither decoded nor dropped.
    if (!frame || frame->empty()) return;
    {
        std::lock_guard l(lock_);
        ++decoded_;
    }
    if (onFrame) onFrame(*frame, std::chrono::microseconds(ptsMicros));
}

void VideoDecoder::fail(const std::string& text) {
    // Delta frames are dropped from here until the requested key frame arrives.
    awaitingKeyframe_ = true;
    if (onError) onError(text);
    requestKeyframe();
}

void VideoDecoder::requestKeyframe() {
    if (onNeedKeyframe) onNeedKeyframe();
}

void VideoDecoder::endSession() {
    // invalidate() waits for pictures in flight before the session is destroyed.
    if (session_) session_->invalidate();
    session_.reset();
    format_.reset();
}

void VideoDecoder::countDropped() {
    std::lock_guard l(lock_);
    ++dropped_;
}

}  // namespace aidra
