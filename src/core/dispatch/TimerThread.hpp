#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include "core/dispatch/Executor.hpp"

namespace aidra::detail {

// One timer armed on the process's timer thread: at its deadline the thread hands the
// work to `target`, which posts it to the executor the timer belongs to. The cancel flag
// is checked again when the work runs.
struct TimerEntry : Timer {
    std::function<void(Executor::Work)> target;
    Executor::Work work;
    std::atomic<bool> cancelled{false};

    void cancel() override { cancelled = true; }
};

// The timer thread sleeps until the earliest deadline of the steady clock. It is never
// destroyed: timers may be armed from anywhere, at any time.
void addSystemTimer(TimePoint deadline, std::shared_ptr<TimerEntry> entry);

}  // namespace aidra::detail
