/*
 * Drives one encoding backend for a capture. encode() and close() collect the backend's outputs
 * while holding encodeMutex_, then handle() delivers them after every lock is released. The first
 * output that comes with a usable stream format fixes the avcC record and codec string; a missing
 * or unusable format goes to the failure handler. Samples above maxSampleBytes are dropped, and
 * each drop lowers the bit rate, forces a key frame and reconfigures the backend. lock_ is only
 * taken briefly, and encodeMutex_ is never requested while lock_ is held.
 */
#include "core/video/H264Encoder.hpp"

#include <utility>

#include "core/video/H264.hpp"

namespace aidra {

namespace {

// Microseconds, halves rounded away from zero; 0 when unknown or not positive.
std::uint64_t ptsMicros(const std::optional<std::chrono::nanoseconds>& pts) {
    if (!pts) return 0;
    const std::int64_t ns = pts->count();
    if (ns <= 0) return 0;
    // ns is positive here, so the remainder is never negative: 2,500 ns gives 2 + 1 = 3 µs, 2,499
    // ns gives 2 µs, and anything under 500 ns gives 0.
    const std::int64_t us = ns / 1000 + (ns % 1000 >= 500 ? 1 : 0);
    return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

}  // namespace

H264Encoder::H264Encoder(Settings settings, SampleHandler onSample, const H264BackendFactory& openBackend)
    : onSample_(std::move(onSample)), settings_(settings) {
    backend_ = openBackend(settings);
    // A null backend is turned into the same error the factory throws, with status 0.
    if (!backend_) throw EncoderError::sessionCreation(0);
    // Pushes bit rate and frame rate to the new backend; any setting it refuses is recorded in
    // rejectedProperties_.
    configure();
}

// close() runs its work at most once, so destroying an encoder that was already closed does
// nothing more.
H264Encoder::~H264Encoder() { close(); }

void H264Encoder::encode(const CapturedFrame& frame) {
    if (!frame.hasImage()) return;
    std::vector<EncodedOutput> outputs;
    std::optional<StreamFormat> format;
    std::int32_t status = 0;
    {
        std::lock_guard encoding(encodeMutex_);
        if (!backend_) return;
        bool keyframe;
        {
            std::lock_guard l(lock_);
            // The request is cleared before encoding, so a requestKeyframe() arriving during the
            // call is kept for the next frame; if this encode fails, the request it took is
            // restored below.
            keyframe = std::exchange(keyframeRequested_, false);
        }
        status = backend_->encode(frame, keyframe, outputs);
        bool describe;
        {
            std::lock_guard l(lock_);
            if (status != 0 && keyframe) keyframeRequested_ = true;
            // The format is fetched only while no avcC has been captured, and only when there are
            // outputs to describe.
            describe = !avcc_;
        }
        if (describe && !outputs.empty()) format = backend_->format();
    }
    // Outputs are delivered before the failure is thrown, so samples from a failed call still
    // reach onSample_.
    handle(outputs, format);
    if (status != 0) throw EncoderError::encodeFailed(status);
}

void H264Encoder::requestKeyframe() {
    std::lock_guard l(lock_);
    keyframeRequested_ = true;
}

void H264Encoder::update(std::int64_t maxBitrate, std::int64_t maxFPS) {
    {
        std::lock_guard l(lock_);
        settings_.maxBitrate = maxBitrate;
        settings_.maxFPS = maxFPS;
    }
    configure();
}

void H264Encoder::configure() {
    std::lock_guard encoding(encodeMutex_);
    if (!backend_) return;
    // settings() takes lock_ briefly while encodeMutex_ is held, giving one consistent copy of bit
    // rate and frame rate.
    auto refused = backend_->configure(settings());
    if (refused.empty()) return;
    std::lock_guard l(lock_);
    rejectedProperties_.insert(rejectedProperties_.end(), refused.begin(), refused.end());
}

void H264Encoder::close() {
    {
        std::lock_guard l(lock_);
        // Only the first call continues; later calls, including the destructor's, return at once.
        if (std::exchange(closed_, true)) return;
    }
    std::vector<EncodedOutput> outputs;
    std::optional<StreamFormat> format;
    {
        std::lock_guard encoding(encodeMutex_);
        if (!backend_) return;
        backend_->flush(outputs);
        if (!outputs.empty() && !hasAvcc()) format = backend_->format();
        // With the backend gone, later encode() and configure() calls return early.
        backend_.reset();
    }
    handle(outputs, format);
}

void H264Encoder::handle(std::vector<EncodedOutput>& outputs, const std::optional<StreamFormat>& format) {
    for (EncodedOutput& output : outputs) {
        // Capture is retried for each output until an avcC is held. When it keeps failing,
        // reportFailure lets only the first error through.
        if (!hasAvcc()) captureFormat(format);
        // Empty outputs still trigger capture but deliver no sample.
        if (output.data.empty()) continue;
        const std::size_t length = output.data.size();
        std::unique_lock l(lock_);
        if (length > maxSampleBytes) {
            // Halves the rate without going below the floor: 1,000,000 becomes 500,000, while
            // 700,000 is under 2 × 400,000 and becomes 400,000.
            const std::int64_t newBitrate =
                settings_.maxBitrate < 2 * minimumBitrate ? minimumBitrate : settings_.maxBitrate / 2;
            ++oversizeDropped_;
            settings_.maxBitrate = newBitrate;
            keyframeRequested_ = true;
            // The handler is copied so that it runs after lock_ is released; configure() takes
            // encodeMutex_, which must not be requested while lock_ is held.
            const OversizeHandler told = onOversizeSample_;
            l.unlock();
            configure();
            if (told) told(length, newBitrate);
            continue;
        }
        l.unlock();
        // The data is moved into the sample, which leaves the output's buffer empty.
        if (onSample_) onSample_(EncodedSample{ptsMicros(output.pts), output.isKeyframe, std::move(output.data)});
    }
}

void H264Encoder::captureFormat(const std::optional<StreamFormat>& format) {
    if (!format) {
        reportFailure(EncoderError::noFormatDescription());
        return;
    }
    try {
        // EncoderErrors from the description are reported as they are; any other exception is
        // reported as avccUnavailable.
        auto description = H264::decoderConfiguration(format->nalLengthSize, format->parameterSets, format->carriedAvcC);
        std::lock_guard l(lock_);
        avcc_ = std::move(description.avcC);
        codecString_ = std::move(description.codecString);
    } catch (const EncoderError& e) {
        reportFailure(e);
    } catch (...) {
        reportFailure(EncoderError::avccUnavailable());
    }
}

void H264Encoder::reportFailure(const EncoderError& error) {
    FailureHandler told;
    {
        std::lock_guard l(lock_);
        // Only the first failure in the encoder's life is reported; later ones are dropped even
        // when no handler is set.
        if (std::exchange(failureReported_, true)) return;
        told = onFailure_;
    }
    if (told) told(error);
}

H264Encoder::Settings H264Encoder::settings() const {
    std::lock_guard l(lock_);
    return settings_;
}

std::int64_t H264Encoder::oversizeDropped() const {
    std::lock_guard l(lock_);
    return oversizeDropped_;
}

bool H264Encoder::hasAvcc() const {
    std::lock_guard l(lock_);
    return avcc_.has_value();
}

std::optional<Bytes> H264Encoder::avcc() const {
    std::lock_guard l(lock_);
    return avcc_;
}

std::optional<std::string> H264Encoder::codecString() const {
    std::lock_guard l(lock_);
    return codecString_;
}

std::vector<std::string> H264Encoder::rejectedProperties() const {
    std::lock_guard l(lock_);
    return rejectedProperties_;
}

void H264Encoder::setOnOversizeSample(OversizeHandler handler) {
    std::lock_guard l(lock_);
    onOversizeSample_ = std::move(handler);
}

void H264Encoder::setOnFailure(FailureHandler handler) {
    std::lock_guard l(lock_);
    onFailure_ = std::move(handler);
}

}  // namespace aidra
