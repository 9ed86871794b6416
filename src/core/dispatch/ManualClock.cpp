/*
 * Test clock in virtual seconds: schedule() files timers in a deadline-ordered table under one
 * mutex, and advance() takes due timers out one by one, moves now_ to each deadline and blocks
 * until that firing has run on its queue. The lock is free during the wait, so firings can read
 * now() and arm timers that join the same advance.
 */
#include "core/dispatch/ManualClock.hpp"

#include <future>

namespace aidra {

double ManualClock::now() const {
    std::lock_guard lk(mutex_);
    return now_;
}

std::shared_ptr<Timer> ManualClock::schedule(const QueueRef& queue, double delay, std::optional<double> interval,
                                             std::function<void()> action) {
    auto e = detail::makeEntry(queue, interval, std::move(action));
    {
        std::lock_guard lk(mutex_);
        // Negative delays clamp to zero, so the timer is due on the next advance, even advance(0).
        table_.add(now_ + std::max(0.0, delay), e);
    }
    armed_.notify_all();
    return e;
}

void ManualClock::advance(double seconds) {
    double target;
    {
        std::lock_guard lk(mutex_);
        target = now_ + std::max(0.0, seconds);
    }
    for (;;) {
        std::shared_ptr<detail::TimerEntry> due;
        {
            std::lock_guard lk(mutex_);
            double deadline = 0;
            // takeDue re-arms a repeating timer at deadline + interval: from 1000 with interval 1,
            // advance(2.5) fires at 1001 and 1002, then stops at 1002.5.
            due = table_.takeDue(target, &deadline);
            if (!due) {
                now_ = target;
                return;
            }
            now_ = std::max(now_, deadline);
        }
        // Run the firing before looking at the next deadline, so that timers armed by it
        // take part in this advance.
        std::promise<void> ran;
        // The hook runs even when the timer was cancelled after being taken, so this wait cannot
        // hang on a skipped firing.
        due->post([&ran] { ran.set_value(); });
        ran.get_future().wait();
    }
}

std::size_t ManualClock::pendingTimers() {
    std::lock_guard lk(mutex_);
    return table_.liveCount();
}

bool ManualClock::waitForPendingTimers(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lk(mutex_);
    return armed_.wait_for(lk, timeout, [&] { return table_.liveCount() >= n; });
}

}  // namespace aidra
