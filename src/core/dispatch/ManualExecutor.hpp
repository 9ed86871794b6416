#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// An executor for tests with virtual time: nothing runs until the test drives it, and then
// on the test's own thread. Posting is safe from any thread, so real I/O threads can hand
// work in while the test waits for it with runUntil().
class ManualExecutor final : public Executor {
public:
    explicit ManualExecutor(TimePoint start = TimePoint{} + std::chrono::hours(1)) : now_(start) {}

    void post(Work work) override;
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override;
    TimePoint now() const override;
    bool isCurrent() const override;

    // Runs posted work, including what it posts, until none is left. Time does not move.
    // Returns how many items ran.
    std::size_t runUntilIdle();
    // Moves time forward, firing every timer that falls due in deadline order, each at its
    // own time and with the posted work drained after it.
    void advance(Duration d);
    void advanceTo(TimePoint t);
    // How long the real-time waits below give other threads by default: a wait that is met
    // returns at once, so only a busy machine ever comes near it.
    static constexpr std::chrono::milliseconds patience{60'000};

    // Runs work as it arrives (from any thread) until `done` holds, waiting at most
    // `timeout` of real time between arrivals. Time does not move.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience);

    std::size_t pendingTimers() const;
    // Waits, in real time, until at least `n` timers are armed (by work on other threads).
    bool waitForPendingTimers(std::size_t n, std::chrono::milliseconds timeout = patience);
    std::optional<TimePoint> nextDeadline() const;

private:
    struct Entry;
    std::optional<Work> takePosted();
    void runOne(Work& work);
    std::size_t liveTimers() const;  // under mutex_

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    TimePoint now_;
    std::deque<Work> posted_;
    std::uint64_t nextSequence_ = 0;
    std::map<std::pair<TimePoint, std::uint64_t>, std::shared_ptr<Entry>> timers_;
};

}  // namespace aidra
