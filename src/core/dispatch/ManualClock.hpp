#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/dispatch/Clock.hpp"
#include "core/dispatch/TimerTable.hpp"

namespace aidra {

// A clock for tests: time moves only through advance(), which fires every timer that falls
// due, in deadline order, and waits until each firing has run on its queue.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0) : now_(start) {}

    double now() const override;
    std::shared_ptr<Timer> schedule(const QueueRef& queue, double delay, std::optional<double> interval,
                                    std::function<void()> action) override;

    // Moves time forward by `seconds`. Must not be called from a queue that a timer fires on.
    void advance(double seconds);
    // Live (not cancelled) timers.
    std::size_t pendingTimers();
    // Waits until at least `n` timers are live (timers armed from other threads).
    bool waitForPendingTimers(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    mutable std::mutex mutex_;
    std::condition_variable armed_;
    double now_;
    detail::TimerTable table_;
};

}  // namespace aidra
