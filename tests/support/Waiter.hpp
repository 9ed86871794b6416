#pragma once
// Test support: waiting for what other threads and programs do, until it has happened and
// never for a fixed time.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/dispatch/ManualExecutor.hpp"

namespace aidra::testing {

// How long a test waits for what another thread or program does before it fails (the manual
// executor's real-time waits too). A passing wait ends as soon as its condition holds, so the
// ceiling costs nothing there; it is long because a busy machine may take many times the
// usual, and it still fits ctest's --timeout.
constexpr std::chrono::milliseconds kWait = ManualExecutor::patience;
// The same in the milliseconds Qt's waits take (QTest::qWaitFor, qWaitForWindowActive...).
constexpr int kWaitMs = static_cast<int>(kWait.count());

// Asks `probe` again, a few milliseconds apart, until it gives something (true, a value) or
// `within` has passed; its last answer. For what nothing reports: a file, another program's
// window, a name on a bus.
template <class Probe>
auto pollUntil(Probe&& probe, std::chrono::milliseconds within = kWait) -> decltype(probe()) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        auto answer = probe();
        if (answer || std::chrono::steady_clock::now() > deadline) return answer;
        ::usleep(10'000);
    }
}

// Waits on conditions set by other threads, with a deadline and never a sleep.
class Waiter {
public:
    // Notifies under the lock: a waiter that wakes may destroy this object at once.
    template <class F>
    void update(F&& f) {
        std::lock_guard lk(m_);
        f();
        cv_.notify_all();
    }
    template <class P>
    bool until(P&& pred, std::chrono::milliseconds within = kWait) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, within, pred);
    }
    std::mutex& mutex() { return m_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
};

}  // namespace aidra::testing
