#include "core/transport/KeepAliveClock.hpp"

#include <utility>

namespace aidra {

void SystemKeepAliveClock::start(double interval, const QueueRef& queue, std::function<void()> tick) {
    auto timer = clock_->schedule(queue, interval, interval, std::move(tick));
    std::shared_ptr<Timer> previous;
    {
        std::lock_guard lk(lock_);
        previous = std::exchange(timer_, timer);
    }
    if (previous) previous->cancel();
}

void SystemKeepAliveClock::stop() {
    std::shared_ptr<Timer> previous;
    {
        std::lock_guard lk(lock_);
        previous = std::exchange(timer_, nullptr);
    }
    if (previous) previous->cancel();
}

}  // namespace aidra
