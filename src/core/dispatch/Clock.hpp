#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "core/dispatch/SerialQueue.hpp"
#include "core/dispatch/Timer.hpp"

namespace aidra {

// Monotonic time in seconds and timers that fire on a serial queue. The system clock
// serves the programs; a ManualClock lets tests move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Runs `action` on `queue` once after `delay` seconds and, when `interval` is given,
    // again every `interval` seconds until cancelled. Negative delays count as zero.
    virtual std::shared_ptr<Timer> schedule(const QueueRef& queue, double delay, std::optional<double> interval,
                                            std::function<void()> action) = 0;

    std::shared_ptr<Timer> after(const QueueRef& queue, double delay, std::function<void()> action) {
        return schedule(queue, delay, std::nullopt, std::move(action));
    }

    // The process-wide clock over std::chrono::steady_clock, with one timer thread.
    static std::shared_ptr<Clock> system();
};

}  // namespace aidra
