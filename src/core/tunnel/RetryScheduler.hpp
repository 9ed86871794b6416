#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/dispatch/Executor.hpp"
#include "core/dispatch/TimerSlot.hpp"

namespace aidra {

// Runs the next reconnection attempt once, later.
class RetryScheduler {
public:
    virtual ~RetryScheduler() = default;
    // Runs `action` once, `delay` from now, replacing a pending one.
    virtual void schedule(Duration delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
};

// A one-shot timer of the executor the attempts run on (in the host application, a serial
// queue labelled tunnelQueueLabel("retry")).
class SystemRetryScheduler final : public RetryScheduler {
public:
    explicit SystemRetryScheduler(ExecutorRef executor);
    ~SystemRetryScheduler() override;

    void schedule(Duration delay, std::function<void()> action) override;
    void cancel() override;
    const ExecutorRef& executor() const { return executor_; }

private:
    ExecutorRef executor_;
    TimerSlot timer_;
};

// The label of one of the host tunnel's queues: the application identifier, then
// ".aidra.tunnel." and the suffix ("retry", "keepalive", "cb").
std::string tunnelQueueLabel(std::string_view suffix);

}  // namespace aidra
