#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace aidra {

// Lets deliveries run until it is closed, and makes close() wait for one in progress,
// so that nothing is delivered once close() has returned. Closing from inside a delivery
// (same thread) does not wait for itself.
class DeliveryGate {
public:
    // Runs `deliver` unless the gate is closed; returns whether it ran. One delivery at a time.
    template <class F>
    bool run(F&& deliver) {
        {
            std::unique_lock lk(mutex_);
            changed_.wait(lk, [&] { return closed_ || !running_; });
            if (closed_) return false;
            running_ = std::this_thread::get_id();
        }
        struct Done {
            DeliveryGate& gate;
            ~Done() {
                std::lock_guard lk(gate.mutex_);
                gate.running_.reset();
                gate.changed_.notify_all();
            }
        } done{*this};
        deliver();
        return true;
    }

    void close() {
        std::unique_lock lk(mutex_);
        closed_ = true;
        changed_.wait(lk, [&] { return !running_ || *running_ == std::this_thread::get_id(); });
    }

    bool isClosed() const {
        std::lock_guard lk(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::optional<std::thread::id> running_;
};

}  // namespace aidra
