#include "core/transport/KeepAliveClock.hpp"

#include <algorithm>
#include <utility>

namespace aidra {

// One started period: it re-arms itself at each firing until stopped. Its timers refer to
// it weakly, so a clock that is gone ticks no more.
struct SystemKeepAliveClock::Run : std::enable_shared_from_this<Run> {
    ExecutorRef executor;
    Duration interval;
    std::function<void()> tick;

    std::mutex lock;  // guards stopped and timer
    bool stopped = false;
    std::shared_ptr<Timer> timer;

    void arm(TimePoint deadline) {
        timer = executor->postAt(deadline, [weak = weak_from_this(), deadline] {
            if (auto self = weak.lock()) self->fire(deadline);
        });
    }
    void fire(TimePoint deadline) {
        {
            std::lock_guard lk(lock);
            if (stopped) return;
            arm(deadline + interval);
        }
        tick();
    }
    void stop() {
        std::shared_ptr<Timer> pending;
        {
            std::lock_guard lk(lock);
            stopped = true;
            pending = std::move(timer);
        }
        if (pending) pending->cancel();
    }
};

SystemKeepAliveClock::~SystemKeepAliveClock() { stop(); }

void SystemKeepAliveClock::start(Duration interval, ExecutorRef executor, std::function<void()> tick) {
    auto run = std::make_shared<Run>();
    run->executor = std::move(executor);
    // A zero interval would spin.
    run->interval = std::max(interval, Duration(std::chrono::milliseconds(1)));
    run->tick = std::move(tick);
    {
        std::lock_guard lk(run->lock);
        run->arm(run->executor->now() + run->interval);
    }
    std::shared_ptr<Run> previous;
    {
        std::lock_guard lk(lock_);
        previous = std::exchange(run_, run);
    }
    if (previous) previous->stop();
}

void SystemKeepAliveClock::stop() {
    std::shared_ptr<Run> previous;
    {
        std::lock_guard lk(lock_);
        previous = std::exchange(run_, nullptr);
    }
    if (previous) previous->stop();
}

}  // namespace aidra
