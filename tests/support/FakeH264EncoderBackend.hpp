/*
 * Provides an H.264 backend whose scripted answers and record of calls live in a FakeEncoderScript
 * shared by the test and every backend the factory makes. The test can script before encoding
 * starts and read the record after the backend is destroyed. Each call locks the script's mutex,
 * notes what it was asked, then takes the next scripted status or output. With nothing scripted,
 * encode returns 0 and one lengthPrefixedOutput.
 */
#pragma once
// Test support: an H.264 encoding library that records what it is asked and hands out
// scripted outputs, for the encoder's rules without x264.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/video/EncoderError.hpp"
#include "core/video/H264EncoderBackend.hpp"

namespace aidra::testing {

struct FakeEncoderScript {
    std::mutex mutex;
    // What the library was asked, in order.
    std::vector<H264EncoderSettings> configured;
    std::vector<bool> keyframeAsked;
    int flushes = 0;
    bool destroyed = false;
    // What it answers. By default each frame gives one output of `outputBytes` bytes
    // (a valid length-prefixed unit), a key frame exactly when asked.
    std::size_t outputBytes = 16;
    std::deque<std::int32_t> statuses;          // next encode statuses (default 0)
    std::deque<std::vector<EncodedOutput>> outputs;  // next encode outputs (default as above)
    std::vector<EncodedOutput> pendingAtFlush;
    std::vector<std::string> refusedEachConfigure;
    std::optional<StreamFormat> format = StreamFormat{4, {{0x67, 0x4D, 0x40, 0x28, 0xAA}, {0x68, 0xEE, 0x3C, 0x80}}, {}};
    int formatCalls = 0;
    bool refuseOpen = false;
};

// Fills the buffer with a filler byte and writes bytes − 4 as a big-endian 32-bit length in the
// first four bytes. For example, 16 bytes gives the prefix 00 00 00 0C followed by 12 filler
// bytes.
inline EncodedOutput lengthPrefixedOutput(std::size_t bytes, bool key, std::optional<std::chrono::nanoseconds> pts) {
    EncodedOutput out;
    out.data.assign(bytes, 0x41);
    const std::size_t unit = bytes - 4;
    out.data[0] = static_cast<std::uint8_t>(unit >> 24);
    out.data[1] = static_cast<std::uint8_t>(unit >> 16);
    out.data[2] = static_cast<std::uint8_t>(unit >> 8);
    out.data[3] = static_cast<std::uint8_t>(unit);
    out.isKeyframe = key;
    out.pts = pts;
    return out;
}

class FakeH264EncoderBackend final : public H264EncoderBackend {
public:
    explicit FakeH264EncoderBackend(std::shared_ptr<FakeEncoderScript> script) : script_(std::move(script)) {}
    ~FakeH264EncoderBackend() override {
        std::lock_guard l(script_->mutex);
        script_->destroyed = true;
    }

    std::vector<std::string> configure(const H264EncoderSettings& settings) override {
        std::lock_guard l(script_->mutex);
        script_->configured.push_back(settings);
        // The same refusal list is returned on every configure. It is not used up.
        return script_->refusedEachConfigure;
    }

    std::int32_t encode(const CapturedFrame& frame, bool keyframe, std::vector<EncodedOutput>& out) override {
        std::lock_guard l(script_->mutex);
        script_->keyframeAsked.push_back(keyframe);
        std::int32_t status = 0;
        if (!script_->statuses.empty()) {
            status = script_->statuses.front();
            script_->statuses.pop_front();
        }
        // A nonzero status returns before any output is taken, so scripted outputs stay queued for
        // the next call that succeeds.
        if (status != 0) return status;
        if (!script_->outputs.empty()) {
            auto next = std::move(script_->outputs.front());
            script_->outputs.pop_front();
            out.insert(out.end(), next.begin(), next.end());
        } else {
            out.push_back(lengthPrefixedOutput(script_->outputBytes, keyframe, frame.pts));
        }
        return 0;
    }

    void flush(std::vector<EncodedOutput>& out) override {
        std::lock_guard l(script_->mutex);
        ++script_->flushes;
        out.insert(out.end(), script_->pendingAtFlush.begin(), script_->pendingAtFlush.end());
        // Outputs held back for a flush are handed out only once, and later flushes add nothing.
        script_->pendingAtFlush.clear();
    }

    std::optional<StreamFormat> format() override {
        std::lock_guard l(script_->mutex);
        ++script_->formatCalls;
        return script_->format;
    }

private:
    std::shared_ptr<FakeEncoderScript> script_;
};

inline H264BackendFactory fakeEncoderFactory(std::shared_ptr<FakeEncoderScript> script) {
    return [script](const H264EncoderSettings&) -> std::unique_ptr<H264EncoderBackend> {
        // refuseOpen makes the factory throw before any backend exists, so configured stays empty.
        if (script->refuseOpen) throw EncoderError::sessionCreation(-3);
        return std::make_unique<FakeH264EncoderBackend>(script);
    };
}

}  // namespace aidra::testing
