/*
 * A shared script, filled by the test and read under its mutex by the backend and every session,
 * decides each outcome. openSession takes the next queued open status, and a nonzero one gives no
 * session. decode first waits while the gate is closed, then takes the next queued result. A
 * result other than accepted returns at once, with no output and no recorded timestamp. Otherwise
 * the timestamp is logged and output is called once, with either a picture error status or a blank
 * frame of the session's size. sessionsOpen counts the sessions that are still alive.
 */
#pragma once
// Test support: an H.264 decoding library that records what it is given, can hold a
// decode until the test opens its gate, and gives one blank picture per sample.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/h264/VideoDecoderBackend.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

struct FakeDecoderScript {
    std::mutex mutex;
    std::condition_variable changed;
    // Opening.
    std::deque<std::int32_t> openStatuses;  // next open statuses (default 0: opened)
    std::vector<Bytes> openedWith;
    int sessionsOpen = 0;
    int invalidations = 0;
    // Decoding.
    std::deque<VideoDecoderSession::Result> results;  // next decode results (default accepted)
    std::deque<std::int32_t> pictureStatuses;         // next picture statuses (default 0: a picture)
    std::vector<std::int64_t> decodedPts;
    bool gateOpen = true;
    int waitingAtGate = 0;

    void closeGate() {
        std::lock_guard l(mutex);
        gateOpen = false;
    }
    void openGate() {
        std::lock_guard l(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    // Waits (bounded) until a decode is held at the gate.
    bool waitForHeldDecode() {
        std::unique_lock l(mutex);
        // Returns false when kWait passes with no decode held.
        return changed.wait_for(l, kWait, [&] { return waitingAtGate > 0; });
    }
};

class FakeVideoDecoderSession final : public VideoDecoderSession {
public:
    FakeVideoDecoderSession(std::shared_ptr<FakeDecoderScript> script, int width, int height)
        : script_(std::move(script)), width_(width), height_(height) {}
    ~FakeVideoDecoderSession() override {
        std::lock_guard l(script_->mutex);
        --script_->sessionsOpen;
    }

    Result decode(ByteView, std::int64_t ptsMicros, const Output& output) override {
        std::int32_t pictureStatus = 0;
        Result result;
        {
            std::unique_lock l(script_->mutex);
            // Counted and announced before waiting, so waitForHeldDecode wakes as soon as a decode
            // reaches a closed gate.
            ++script_->waitingAtGate;
            script_->changed.notify_all();
            script_->changed.wait(l, [&] { return script_->gateOpen; });
            --script_->waitingAtGate;
            // With the queue empty, the default-constructed Result is used.
            if (!script_->results.empty()) {
                result = script_->results.front();
                script_->results.pop_front();
            }
            // Returned under the lock, before any timestamp or picture is recorded.
            if (result.outcome != Outcome::accepted) return result;
            script_->decodedPts.push_back(ptsMicros);
            if (!script_->pictureStatuses.empty()) {
                pictureStatus = script_->pictureStatuses.front();
                script_->pictureStatuses.pop_front();
            }
        }
        // A nonzero picture status is passed to output with no frame and a timestamp of 0.
        if (pictureStatus != 0) {
            output(pictureStatus, std::nullopt, 0);
        } else {
            output(0, DecodedFrame::allocate(width_, height_), ptsMicros);
        }
        return result;
    }

    void invalidate() override {
        std::lock_guard l(script_->mutex);
        ++script_->invalidations;
    }

private:
    std::shared_ptr<FakeDecoderScript> script_;
    int width_;
    int height_;
};

class FakeVideoDecoderBackend final : public VideoDecoderBackend {
public:
    explicit FakeVideoDecoderBackend(std::shared_ptr<FakeDecoderScript> script) : script_(std::move(script)) {}

    std::unique_ptr<VideoDecoderSession> openSession(ByteView avcC, int width, int height,
                                                     std::int32_t& status) override {
        std::lock_guard l(script_->mutex);
        // Every attempt is recorded, failed ones included.
        script_->openedWith.emplace_back(avcC.begin(), avcC.end());
        status = 0;
        if (!script_->openStatuses.empty()) {
            status = script_->openStatuses.front();
            script_->openStatuses.pop_front();
        }
        // A failed open leaves sessionsOpen untouched, matching the destructor, which runs only
        // for sessions actually made.
        if (status != 0) return nullptr;
        ++script_->sessionsOpen;
        return std::make_unique<FakeVideoDecoderSession>(script_, width, height);
    }

private:
    std::shared_ptr<FakeDecoderScript> script_;
};

}  // namespace aidra::testing
