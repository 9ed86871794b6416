#pragma once
// Test support: an input poster that keeps every event it is asked to post, and lets a test
// wait for them when they come from other threads.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "core/input/InputEvent.hpp"

namespace aidra::testing {

class RecordingInputPoster final : public InputPoster {
public:
    std::set<std::uint16_t> uncreatableKeys;  // key codes the platform has no event for

    bool canCreate(const InputEvent& e) override { return !(e.isKey() && uncreatableKeys.count(e.keyCode)); }
    void post(const InputEvent& e) override {
        std::lock_guard lk(mutex_);
        events_.push_back(e);
        posted_.notify_all();
    }
    // Waits until at least `n` events were posted, at most `within`.
    bool waitFor(std::size_t n, std::chrono::seconds within = std::chrono::seconds(60)) {
        std::unique_lock lk(mutex_);
        return posted_.wait_for(lk, within, [&] { return events_.size() >= n; });
    }
    std::vector<InputEvent> events() const {
        std::lock_guard lk(mutex_);
        return events_;
    }
    std::vector<InputEvent> take() {
        std::lock_guard lk(mutex_);
        return std::exchange(events_, {});
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<InputEvent> events_;
};

}  // namespace aidra::testing
