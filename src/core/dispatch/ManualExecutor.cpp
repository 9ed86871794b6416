/*
 * Virtual-time executor driven by the test thread: post() and postAt() only queue work under
 * mutex_ and wake arrived_, while runUntilIdle(), advanceTo() and runUntil() run it on the
 * caller's thread through runOne(), which marks this executor current. Timers are keyed by
 * deadline and a rising sequence, so equal deadlines fire in scheduling order.
 */
#include "core/dispatch/ManualExecutor.hpp"

#include <atomic>

namespace aidra {

namespace {
// Per thread, so isCurrent() is true only inside runOne() on the thread driving this executor.
thread_local const ManualExecutor* runningExecutor = nullptr;
}  // namespace

struct ManualExecutor::Entry : Timer {
    Work work;
    std::atomic<bool> cancelled{false};
    void cancel() override { cancelled = true; }
};

void ManualExecutor::post(Work work) {
    {
        std::lock_guard lk(mutex_);
        posted_.push_back(std::move(work));
    }
    arrived_.notify_all();
}

std::shared_ptr<Timer> ManualExecutor::postAt(TimePoint deadline, Work work) {
    auto e = std::make_shared<Entry>();
    e->work = std::move(work);
    {
        std::lock_guard lk(mutex_);
        timers_.emplace(std::pair{deadline, nextSequence_++}, e);
    }
    arrived_.notify_all();
    return e;
}

TimePoint ManualExecutor::now() const {
    std::lock_guard lk(mutex_);
    return now_;
}

bool ManualExecutor::isCurrent() const { return runningExecutor == this; }

std::optional<Executor::Work> ManualExecutor::takePosted() {
    std::lock_guard lk(mutex_);
    if (posted_.empty()) return std::nullopt;
    Work w = std::move(posted_.front());
    posted_.pop_front();
    return w;
}

void ManualExecutor::runOne(Work& work) {
    struct Running {
        const ManualExecutor* outer;
        // Saves the executor that was running and restores it on exit, even by exception, so a
        // nested drive of another ManualExecutor leaves isCurrent() right for both.
        explicit Running(const ManualExecutor* self) : outer(std::exchange(runningExecutor, self)) {}
        ~Running() { runningExecutor = outer; }
    } running(this);
    work();
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t n = 0;
    while (auto w = takePosted()) {
        runOne(*w);
        ++n;
    }
    return n;
}

void ManualExecutor::advance(Duration d) { advanceTo(now() + (d < Duration::zero() ? Duration::zero() : d)); }

void ManualExecutor::advanceTo(TimePoint target) {
    // Posted work is drained before any timer, so it runs at the current time.
    runUntilIdle();
    for (;;) {
        std::shared_ptr<Entry> due;
        {
            std::lock_guard lk(mutex_);
            while (!timers_.empty() && timers_.begin()->second->cancelled) timers_.erase(timers_.begin());
            if (timers_.empty() || timers_.begin()->first.first > target) {
                // Time never moves backwards: a target before now leaves now unchanged.
                if (now_ < target) now_ = target;
                return;
            }
            auto it = timers_.begin();
            // A timer armed with a past deadline runs at the current time, not its own.
            if (now_ < it->first.first) now_ = it->first.first;
            due = it->second;
            timers_.erase(it);
        }
        // Checked again outside the lock: another thread may cancel after the entry was taken.
        if (!due->cancelled) runOne(due->work);
        runUntilIdle();
    }
}

bool ManualExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lk(mutex_);
        // Only posted work wakes this wait; timers never fire here. On timeout, whatever came in
        // last is drained before done() is checked a final time.
        if (!arrived_.wait_for(lk, timeout, [&] { return !posted_.empty(); })) {
            lk.unlock();
            runUntilIdle();
            return done();
        }
    }
}

std::size_t ManualExecutor::pendingTimers() const {
    std::lock_guard lk(mutex_);
    return liveTimers();
}

std::size_t ManualExecutor::liveTimers() const {
    std::size_t n = 0;
    for (auto& [_, e] : timers_) n += e->cancelled ? 0 : 1;
    return n;
}

bool ManualExecutor::waitForPendingTimers(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lk(mutex_);
    return arrived_.wait_for(lk, timeout, [&] { return liveTimers() >= n; });
}

std::optional<TimePoint> ManualExecutor::nextDeadline() const {
    std::lock_guard lk(mutex_);
    for (auto& [key, e] : timers_)
        if (!e->cancelled) return key.first;
    return std::nullopt;
}

}  // namespace aidra
