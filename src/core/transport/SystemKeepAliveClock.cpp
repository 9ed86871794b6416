#include "core/transport/KeepAliveClock.hpp"

namespace aidra {

void SystemKeepAliveClock::start(double interval, const QueueRef& queue, std::function<void()> tick) {
    timer_.replace(clock_->schedule(queue, interval, interval, std::move(tick)));
}

void SystemKeepAliveClock::stop() { timer_.clear(); }

}  // namespace aidra
