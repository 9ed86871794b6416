#include <gtest/gtest.h>

#include <atomic>

#include "core/dispatch/ManualClock.hpp"
#include "core/transport/KeepAliveClock.hpp"

using namespace aidra;

TEST(SystemKeepAliveClock, RestartReplacesTheTickAndTheFirstTickComesOneIntervalLater) {
    auto clock = std::make_shared<ManualClock>(0);
    auto q = SerialQueue::make("test.keepalive");
    SystemKeepAliveClock keepAlive(clock);
    keepAlive.stop();  // never started: nothing happens
    std::atomic<int> a{0}, b{0};
    keepAlive.start(15, q, [&] { a++; });
    keepAlive.start(1, q, [&] { b++; });
    clock->advance(0.999);
    EXPECT_EQ(b, 0);
    clock->advance(30.001);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 31);
    keepAlive.stop();
    clock->advance(10);
    EXPECT_EQ(b, 31);
    keepAlive.start(2, q, [&] { b++; });
    clock->advance(4);
    EXPECT_EQ(b, 33);
}

TEST(SystemKeepAliveClock, DestructionStopsTheTimer) {
    auto clock = std::make_shared<ManualClock>(0);
    auto q = SerialQueue::make("test.keepalive.dtor");
    std::atomic<int> ticks{0};
    {
        SystemKeepAliveClock keepAlive(clock);
        keepAlive.start(1, q, [&] { ticks++; });
        clock->advance(1);
    }
    clock->advance(5);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock->pendingTimers(), 0u);
}
