#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace std::chrono_literals;

TEST(ManualExecutor, RunsPostedWorkOnlyWhenDrivenAndTimersInDeadlineThenPostingOrder) {
    ManualExecutor ex;
    const TimePoint t0 = ex.now();
    std::vector<std::string> log;
    auto stamp = [&](std::string what) {
        return [&, what] { log.push_back(what + "@" + std::to_string((ex.now() - t0) / 1ms)); };
    };
    ex.postAfter(20ms, stamp("b"));
    ex.postAfter(10ms, stamp("a"));
    ex.postAfter(20ms, stamp("c"));  // same deadline as b: after it
    auto cancelled = ex.postAfter(15ms, stamp("never"));
    ex.post([&] {
        EXPECT_TRUE(ex.isCurrent());
        // A timer armed by a firing within the same advance takes part in it.
        ex.postAfter(5ms, [&] {
            log.push_back("p@" + std::to_string((ex.now() - t0) / 1ms));
            ex.post(stamp("posted-by-timer"));
            ex.postAfter(1ms, stamp("chained"));
        });
    });
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(ex.isCurrent());
    cancelled->cancel();
    EXPECT_EQ(ex.pendingTimers(), 3u);
    ex.advance(30ms);
    EXPECT_EQ(log, (std::vector<std::string>{"p@5", "posted-by-timer@5", "chained@6", "a@10", "b@20", "c@20"}));
    EXPECT_EQ(ex.now() - t0, 30ms);
    EXPECT_EQ(ex.pendingTimers(), 0u);
    EXPECT_FALSE(ex.nextDeadline());
}

TEST(ManualExecutor, RunUntilTakesWorkPostedFromOtherThreads) {
    ManualExecutor ex;
    std::atomic<int> ran{0};
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i) ex.post([&] { ran++; });
    });
    EXPECT_TRUE(ex.runUntil([&] { return ran == 50; }));
    producer.join();
    EXPECT_FALSE(ex.runUntil([] { return false; }, 10ms));

    // Timers armed from another thread are waited for in real time, then fired on virtual time.
    std::thread arming([&] { ex.postAfter(1s, [&] { ran++; }); });
    EXPECT_TRUE(ex.waitForPendingTimers(1));
    arming.join();
    ex.advance(1s);
    EXPECT_EQ(ran, 51);
    EXPECT_FALSE(ex.waitForPendingTimers(1, 10ms));
}

TEST(SerialQueue, IsAnExecutorWhoseTimersFireOnItInOrderAndStopWithIt) {
    auto q = SerialQueue::make("test.executor");
    Executor& ex = *q;
    std::promise<std::vector<int>> result;
    auto order = std::make_shared<std::vector<int>>();
    // Deadlines counted from one start: a test thread held up between two calls cannot reorder them.
    const auto start = ex.now();
    ex.postAt(start + 30ms, [&, order] {
        EXPECT_TRUE(q->isCurrent());
        EXPECT_GE(ex.now() - start, 30ms);
        order->push_back(2);
        result.set_value(*order);
    });
    ex.postAt(start + 10ms, [order] { order->push_back(1); });
    auto never = ex.postAt(start + 20ms, [order] { order->push_back(99); });
    never->cancel();
    const bool cancelledInTime = ex.now() < start + 20ms;
    auto f = result.get_future();
    ASSERT_EQ(f.wait_for(aidra::testing::kWait), std::future_status::ready);
    auto seen = f.get();
    if (!cancelledInTime) std::erase(seen, 99);  // held up past its deadline, it may have fired
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    // A firing due after the queue is gone is dropped, not run on a dead queue. The timer
    // thread fires in deadline order, so once a later timer on another queue has run, the
    // dropped one's deadline has passed. A round in which this thread was held up until the
    // firing was due, with the queue still there, shows nothing and is run again.
    for (int round = 0; round < 20; ++round) {
        auto doomed = SerialQueue::make("test.executor.doomed");
        auto fired = std::make_shared<std::atomic<bool>>(false);
        const TimePoint due = doomed->now() + 10ms;
        doomed->postAt(due, [fired] { *fired = true; });
        doomed.reset();
        if (SteadyClock::now() >= due) continue;
        auto witness = SerialQueue::make("test.executor.witness");
        std::promise<void> later;
        witness->postAt(due + 10ms, [&] { later.set_value(); });
        ASSERT_EQ(later.get_future().wait_for(aidra::testing::kWait), std::future_status::ready);
        EXPECT_FALSE(*fired);
        return;
    }
    GTEST_SKIP() << "the queue never went before its timer was due";
}
