#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "core/dispatch/Clock.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/dispatch/TimerSlot.hpp"

namespace aidra {

// A periodic clock for pings and statistics.
class KeepAliveClock {
public:
    virtual ~KeepAliveClock() = default;
    // Ticks on `queue` every `interval` seconds, the first one interval from now; a running
    // clock is restarted with the new arguments.
    virtual void start(double interval, const QueueRef& queue, std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

// A repeating timer of a Clock (the system clock unless a test gives a ManualClock).
class SystemKeepAliveClock final : public KeepAliveClock {
public:
    explicit SystemKeepAliveClock(std::shared_ptr<Clock> clock = Clock::system()) : clock_(std::move(clock)) {}
    ~SystemKeepAliveClock() override = default;  // the slot cancels a running timer

    void start(double interval, const QueueRef& queue, std::function<void()> tick) override;
    void stop() override;

private:
    std::shared_ptr<Clock> clock_;
    TimerSlot timer_;
};

}  // namespace aidra
