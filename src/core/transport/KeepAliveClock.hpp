#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// A periodic clock for pings and statistics.
class KeepAliveClock {
public:
    virtual ~KeepAliveClock() = default;
    // Ticks on `executor` every `interval`, the first one interval from now; a running
    // clock is restarted with the new arguments.
    virtual void start(Duration interval, ExecutorRef executor, std::function<void()> tick) = 0;
    // Does not wait for a tick that is already running.
    virtual void stop() = 0;
};

// A repeating timer of the executor it ticks on: the system's timers for a serial queue,
// virtual time for a manual executor. Deadlines follow each other by exactly one interval.
class SystemKeepAliveClock final : public KeepAliveClock {
public:
    SystemKeepAliveClock() = default;
    ~SystemKeepAliveClock() override;
    SystemKeepAliveClock(const SystemKeepAliveClock&) = delete;
    SystemKeepAliveClock& operator=(const SystemKeepAliveClock&) = delete;

    void start(Duration interval, ExecutorRef executor, std::function<void()> tick) override;
    void stop() override;

private:
    struct Run;
    std::mutex lock_;  // guards run_ only
    std::shared_ptr<Run> run_;
};

}  // namespace aidra
