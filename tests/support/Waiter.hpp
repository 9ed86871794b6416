#pragma once
// Test support: waiting for what other threads report, with a deadline and never a sleep.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace aidra::testing {

constexpr auto kWait = std::chrono::seconds(10);

// Waits on conditions set by other threads, with a deadline and never a sleep.
class Waiter {
public:
    // Notifies under the lock: a waiter that wakes may destroy this object at once.
    template <class F>
    void update(F&& f) {
        std::lock_guard lk(m_);
        f();
        cv_.notify_all();
    }
    template <class P>
    bool until(P&& pred, std::chrono::seconds within = kWait) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, within, pred);
    }
    std::mutex& mutex() { return m_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
};

}  // namespace aidra::testing
