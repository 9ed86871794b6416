#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "core/dispatch/Clock.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/dispatch/TimerSlot.hpp"

namespace aidra {

// Runs the next reconnection attempt once, later.
class RetryScheduler {
public:
    virtual ~RetryScheduler() = default;
    // Runs `action` once, `delay` seconds from now, replacing a pending one.
    virtual void schedule(double delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
};

// A one-shot timer of a Clock on its own serial queue (".aidra.tunnel.retry").
class SystemRetryScheduler final : public RetryScheduler {
public:
    explicit SystemRetryScheduler(std::shared_ptr<Clock> clock = Clock::system());
    ~SystemRetryScheduler() override;

    void schedule(double delay, std::function<void()> action) override;
    void cancel() override;
    const QueueRef& queue() const { return queue_; }

private:
    std::shared_ptr<Clock> clock_;
    TimerSlot timer_;
    QueueRef queue_;
};

}  // namespace aidra
