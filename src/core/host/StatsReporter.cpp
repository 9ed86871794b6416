/*
 * Samples the stream once per interval on queue_ and hands each payload to onSample_. Recorders
 * update meter_ and lastRTT_ under lock_ from any thread. start resets the window and schedules
 * the first tick, and each tick samples and then schedules the next. run_ ties every timer to the
 * start that made it: start and stop bump it, so a tick or a scheduling from an earlier run does
 * nothing.
 */
#include "core/host/StatsReporter.hpp"

#include <cmath>
#include <utility>

namespace aidra {

std::shared_ptr<StatsReporter> StatsReporter::make(ExecutorRef queue, QueueBytes queueBytes) {
    return std::make_shared<StatsReporter>(Passkey{}, std::move(queue), std::move(queueBytes));
}

StatsReporter::StatsReporter(Passkey, ExecutorRef queue, QueueBytes queueBytes)
    : queue_(std::move(queue)), queueBytes_(std::move(queueBytes)), meter_(queue_->now()) {}

StatsReporter::~StatsReporter() {
    if (timer_) timer_->cancel();
}

void StatsReporter::setOnSample(OnSample onSample) {
    std::lock_guard guard(lock_);
    onSample_ = std::move(onSample);
}

void StatsReporter::start() {
    std::uint64_t run;
    TimePoint now;
    std::shared_ptr<Timer> previous;
    {
        std::lock_guard guard(lock_);
        now = queue_->now();
        meter_ = StatsMeter(now);
        run = ++run_;
        // The old timer is cancelled outside the lock; the bumped run_ already makes it harmless
        // if it fires first.
        previous = std::exchange(timer_, nullptr);
    }
    if (previous) previous->cancel();
    schedule(run, now + interval);
}

void StatsReporter::stop() {
    std::shared_ptr<Timer> previous;
    {
        std::lock_guard guard(lock_);
        ++run_;
        previous = std::exchange(timer_, nullptr);
    }
    if (previous) previous->cancel();
}

void StatsReporter::setRTT(Milliseconds rtt) {
    std::lock_guard guard(lock_);
    lastRTT_ = rtt;
}

void StatsReporter::recordFrame(std::int64_t bytes) {
    std::lock_guard guard(lock_);
    meter_.recordFrame(bytes);
}

void StatsReporter::recordDropped(std::int64_t count) {
    std::lock_guard guard(lock_);
    meter_.recordDropped(count);
}

void StatsReporter::schedule(std::uint64_t run, TimePoint deadline) {
    // Each firing arms the next from its own deadline, so samples keep a steady pace.
    auto timer = queue_->postAt(deadline, [weak = weak_from_this(), run, deadline] {
        if (auto self = weak.lock()) self->tick(run, deadline);
    });
    {
        std::lock_guard guard(lock_);
        // postAt ran outside the lock, so a start or stop may have come in between; in that case
        // this timer is cancelled at once instead of kept.
        if (run == run_) {
            timer_ = std::move(timer);
            return;
        }
    }
    timer->cancel();
}

void StatsReporter::tick(std::uint64_t run, TimePoint deadline) {
    StatsPayload payload;
    OnSample onSample;
    {
        std::lock_guard guard(lock_);
        if (run != run_) return;
        const double rtt = lastRTT_.count();
        // A non-finite round trip is sent as 0; for example, 12.6 ms rounds to 13.
        const auto rttMS = std::isfinite(rtt) ? static_cast<std::int64_t>(std::llround(rtt)) : 0;
        payload = meter_.sample(rttMS, queueBytes_(), queue_->now());
        onSample = onSample_;
    }
    schedule(run, deadline + interval);
    if (onSample) onSample(payload);
}

}  // namespace aidra
