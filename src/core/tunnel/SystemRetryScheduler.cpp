#include "aidra/BuildConfig.hpp"
#include "core/tunnel/RetryScheduler.hpp"

namespace aidra {

SystemRetryScheduler::SystemRetryScheduler(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), queue_(SerialQueue::make(std::string(build::kAppIdentifierPrefix) + ".aidra.tunnel.retry")) {}

SystemRetryScheduler::~SystemRetryScheduler() { cancel(); }

void SystemRetryScheduler::schedule(double delay, std::function<void()> action) {
    timer_.replace(clock_->after(queue_, delay, std::move(action)));
}

void SystemRetryScheduler::cancel() { timer_.clear(); }

}  // namespace aidra
