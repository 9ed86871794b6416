/*
 * Shows and removals both go through replace, which swaps the held picture under the lock and
 * calls wake only when no earlier wake is still untaken. take clears that mark, so the next image
 * wakes the painter again.
 */
#include "console/session/NewestFrameLayer.hpp"

namespace aidra {

NewestFrameLayer::NewestFrameLayer(std::function<void()> wake) : wake_(std::move(wake)) {}

void NewestFrameLayer::show(const DecodedFrame& frame, std::chrono::microseconds) { replace(frame, true); }

void NewestFrameLayer::removeImage() { replace(DecodedFrame(), false); }

void NewestFrameLayer::replace(const DecodedFrame& frame, bool image) {
    bool wake = false;
    // The old frame is moved here so its release happens after the lock is left.
    DecodedFrame previous;  // released outside the lock
    {
        std::lock_guard lk(lock_);
        previous = std::move(current_.frame);
        current_.frame = frame;
        ++current_.serial;
        // Removals bump the serial but not the image count.
        if (image) ++received_;
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake && wake_) wake_();
}

NewestFrameLayer::Picture NewestFrameLayer::take() {
    std::lock_guard lk(lock_);
    wakePending_ = false;
    return current_;
}

std::uint64_t NewestFrameLayer::received() const {
    std::lock_guard lk(lock_);
    return received_;
}

}  // namespace aidra
