#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "core/dispatch/Timer.hpp"

namespace aidra {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Duration = SteadyClock::duration;
// Fractional seconds, for settings and delays that are computed (back-off, linger, intervals).
using Seconds = std::chrono::duration<double>;

// A finite, non-negative number of seconds as the steady clock's duration.
inline Duration toDuration(Seconds s) { return std::chrono::duration_cast<Duration>(s); }

// Where a component's work runs: one item at a time, in the order posted, never inline
// in the caller. Its time is the steady clock for real executors and virtual time for
// the manual one, so components read time from the executor their timers run on.
class Executor {
public:
    using Work = std::function<void()>;

    virtual ~Executor() = default;
    // Safe from any thread.
    virtual void post(Work work) = 0;
    // Runs `work` once, on this executor, at or after `deadline`. Cancelling the handle
    // keeps a firing that has not started from running. Work due at the same time runs
    // in the order it was scheduled.
    virtual std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) = 0;
    virtual TimePoint now() const = 0;
    // True on the thread that runs this executor's work, while it runs it.
    virtual bool isCurrent() const = 0;

    std::shared_ptr<Timer> postAfter(Duration delay, Work work) {
        return postAt(now() + (delay < Duration::zero() ? Duration::zero() : delay), std::move(work));
    }
};

using ExecutorRef = std::shared_ptr<Executor>;

}  // namespace aidra
