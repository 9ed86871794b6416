/*
 * Implements the retry scheduler as a single replaceable one-shot timer on an executor, and builds
 * the host tunnel's queue labels from the build's application identifier prefix.
 */
#include "aidra/BuildConfig.hpp"
#include "core/tunnel/RetryScheduler.hpp"

namespace aidra {

SystemRetryScheduler::SystemRetryScheduler(ExecutorRef executor) : executor_(std::move(executor)) {}

// Clearing the slot on destruction drops any pending attempt along with the scheduler.
SystemRetryScheduler::~SystemRetryScheduler() { cancel(); }

void SystemRetryScheduler::schedule(Duration delay, std::function<void()> action) {
    // replace holds one pending action at a time, so a new schedule supersedes the previous one.
    timer_.replace(executor_->postAfter(delay, std::move(action)));
}

void SystemRetryScheduler::cancel() { timer_.clear(); }

std::string tunnelQueueLabel(std::string_view suffix) {
    return std::string(build::kAppIdentifierPrefix) + ".aidra.tunnel." + std::string(suffix);
}

}  // namespace aidra
