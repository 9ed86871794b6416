#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/dispatch/Executor.hpp"
#include "core/host/StatsMeter.hpp"
#include "core/session/StatsPayload.hpp"

namespace aidra {

// Tells the technician's console once a second how the stream is doing: round trip,
// bytes waiting to be sent, bit rate and frame rate sent, frames dropped. Frames, drops
// and round trips are recorded from any thread; samples are taken on `queue`, whose
// time is the reporter's clock. Always held by shared_ptr (the timer refers to it
// weakly); releasing it stops the timer.
class StatsReporter : public std::enable_shared_from_this<StatsReporter> {
public:
    static constexpr Duration interval = std::chrono::seconds(1);
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // Called under the reporter's lock: must not call back into the reporter.
    using QueueBytes = std::function<std::int64_t()>;
    // Called on `queue` without the lock; may do anything, sending a frame included.
    using OnSample = std::function<void(const StatsPayload&)>;

    static std::shared_ptr<StatsReporter> make(ExecutorRef queue, QueueBytes queueBytes);
    ~StatsReporter();
    StatsReporter(const StatsReporter&) = delete;
    StatsReporter& operator=(const StatsReporter&) = delete;

    void setOnSample(OnSample onSample);
    // Starts or restarts sampling: a new window now, the first sample one interval later.
    void start();
    // No sample after this; the window is left as it is until the next start.
    void stop();
    void setRTT(Milliseconds rtt);
    void recordFrame(std::int64_t bytes);
    void recordDropped(std::int64_t count);

private:
    struct Passkey {};

public:
    StatsReporter(Passkey, ExecutorRef queue, QueueBytes queueBytes);

private:
    // Arms the timer of run `run` for `deadline`, unless another start or stop came since.
    void schedule(std::uint64_t run, TimePoint deadline);
    void tick(std::uint64_t run, TimePoint deadline);

    const ExecutorRef queue_;
    const QueueBytes queueBytes_;
    std::mutex lock_;
    StatsMeter meter_;
    Milliseconds lastRTT_{0};
    std::shared_ptr<Timer> timer_;
    std::uint64_t run_ = 0;  // bumped by each start and stop: older timers fire for nothing
    OnSample onSample_;
};

}  // namespace aidra
