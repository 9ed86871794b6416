/*
 * Drives SystemKeepAliveClock with a ManualExecutor, whose advance runs timers as they fall due.
 * The tests check that start replaces any earlier tick and that the first tick comes one interval
 * after start. They also check that stop and destruction cancel the timer, and that ticks run on
 * the SerialQueue given.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace std::chrono_literals;

TEST(SystemKeepAliveClock, RestartReplacesTheTickAndTheFirstTickComesOneIntervalLater) {
    auto clock = std::make_shared<ManualExecutor>();
    SystemKeepAliveClock keepAlive;
    keepAlive.stop();  // never started: nothing happens
    std::atomic<int> a{0}, b{0};
    keepAlive.start(15s, clock, [&] { a++; });
    keepAlive.start(1s, clock, [&] { b++; });
    // Only the second start's 1s tick is live: none by 999ms, and 31 ticks once 31000ms have
    // passed in total, while the replaced 15s tick never fires.
    clock->advance(999ms);
    EXPECT_EQ(b, 0);
    clock->advance(30001ms);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 31);
    keepAlive.stop();
    clock->advance(10s);
    EXPECT_EQ(b, 31);
    // A restart after stop again waits one full interval: 4s at 2s gives exactly two ticks.
    keepAlive.start(2s, clock, [&] { b++; });
    clock->advance(4s);
    EXPECT_EQ(b, 33);
}

TEST(SystemKeepAliveClock, DestructionStopsTheTimer) {
    auto clock = std::make_shared<ManualExecutor>();
    std::atomic<int> ticks{0};
    {
        SystemKeepAliveClock keepAlive;
        keepAlive.start(1s, clock, [&] { ticks++; });
        clock->advance(1s);
    }
    clock->advance(5s);
    EXPECT_EQ(ticks, 1);
    // Destruction must leave no timer scheduled on the executor, not merely stop the callback.
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST(SystemKeepAliveClock, TicksOnTheSerialQueueItIsGiven) {
    auto queue = SerialQueue::make("test.keepalive.queue");
    SystemKeepAliveClock keepAlive;
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0;
    bool allOnQueue = true;
    keepAlive.start(2ms, queue, [&] {
        std::lock_guard lk(m);
        ++ticks;
        allOnQueue = allOnQueue && queue->isCurrent();
        cv.notify_all();
    });
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, aidra::testing::kWait, [&] { return ticks >= 3; }));
    EXPECT_TRUE(allOnQueue);
    lk.unlock();
    keepAlive.stop();
}
