/*
 * Double-second timers over the steady clock: schedule() turns a delay into an absolute deadline
 * and hands the entry to one process-wide TimerThread, which sleeps on a condition variable until
 * the earliest live deadline and posts each due firing to its queue. Clock::system() returns one
 * shared SystemClock.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/dispatch/Clock.hpp"
#include "core/dispatch/TimerTable.hpp"

namespace aidra {
namespace detail {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// One thread sleeps until the earliest deadline and posts due timers to their targets.
// It lives as long as the process: timers may be armed from static destructors' callers.
class TimerThread {
public:
    static TimerThread& shared() {
        // Allocated and never deleted, so neither the object nor its detached thread is torn down
        // during static destruction.
        static auto* thread = new TimerThread;
        return *thread;
    }

    void add(double deadline, std::shared_ptr<TimerEntry> e) {
        {
            std::lock_guard lk(mutex_);
            table_.add(deadline, std::move(e));
        }
        wake_.notify_one();
    }

private:
    TimerThread() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock lk(mutex_);
        for (;;) {
            auto first = table_.earliest();
            if (!first) {
                wake_.wait(lk);
                continue;
            }
            double t = steadySeconds();
            if (*first > t) {
                // An add() or a spurious wake just loops back to recompute the earliest deadline.
                wake_.wait_for(lk, std::chrono::duration<double>(*first - t));
                continue;
            }
            // A repeating timer re-armed at a deadline not after t is taken again in this pass:
            // with a 1 s interval and found 3.5 s late, it fires four times. Firings are posted
            // with the table lock held.
            double deadline = 0;
            while (auto e = table_.takeDue(t, &deadline)) e->post();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    TimerTable table_;
};

}  // namespace

void addSystemTimer(double deadline, std::shared_ptr<TimerEntry> entry) {
    TimerThread::shared().add(deadline, std::move(entry));
}

}  // namespace detail

namespace {

class SystemClock final : public Clock {
public:
    double now() const override { return detail::steadySeconds(); }

    std::shared_ptr<Timer> schedule(const QueueRef& queue, double delay, std::optional<double> interval,
                                    std::function<void()> action) override {
        auto e = detail::makeEntry(queue, interval, std::move(action));
        detail::addSystemTimer(now() + std::max(0.0, delay), e);
        return e;
    }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    // A leaked shared_ptr, so callers during static destruction still get a live clock; each call
    // returns a copy sharing the one SystemClock.
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

}  // namespace aidra
