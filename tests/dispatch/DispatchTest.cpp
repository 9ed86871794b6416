/*
 * Tests the dispatch primitives: serial queues, dispatch groups, a manually advanced clock and the
 * system clock. Queues run work one item at a time, and groups notify on a queue once every enter
 * is matched by a leave. Clocks run timer callbacks on a given queue. ManualClock fires timers
 * only inside advance, so their order and times can be checked exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "core/dispatch/DispatchGroup.hpp"
#include "core/dispatch/ManualClock.hpp"
#include "core/dispatch/SerialQueue.hpp"

using namespace aidra;

// Four producers each enqueue 100 items tagged p*1000+i; seen needs no lock because only the queue
// runs the appends, and the sync after the joins returns once all 400 have run.
TEST(SerialQueue, RunsWorkInOrderFromManyThreadsAndSyncSeesEverythingBefore) {
    auto q = SerialQueue::make("test.order");
    std::vector<int> seen;
    std::vector<std::thread> producers;
    std::mutex perProducerOrder;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i) q->async([&seen, p, i] { seen.push_back(p * 1000 + i); });
        });
    for (auto& t : producers) t.join();
    std::size_t n = 0;
    q->sync([&] { n = seen.size(); });
    ASSERT_EQ(n, 400u);
    // Each producer's items keep their relative order.
    for (int p = 0; p < 4; ++p) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == p) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
    }
    bool inner = false;
    q->sync([&] {
        EXPECT_TRUE(q->isCurrent());
        q->sync([&] { inner = true; });  // reentrant sync runs inline instead of deadlocking
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(q->isCurrent());
    EXPECT_EQ(q->label(), "test.order");
}

TEST(SerialQueue, DestroyedFromItsOwnThreadDoesNotDeadlock) {
    std::promise<void> done;
    auto q = SerialQueue::make("test.self");
    // The raw pointer is taken before q is moved into the closure, which then holds the last
    // reference.
    auto* raw = q.get();
    raw->async([q = std::move(q), &done]() mutable {
        q.reset();  // the last owner: the queue is destroyed on its own thread
        done.set_value();
    });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(DispatchGroup, NotifiesOnceEverythingLeftAndAtOnceWhenIdle) {
    auto q = SerialQueue::make("test.group");
    DispatchGroup g;
    std::atomic<int> fired{0};
    g.notify(q, [&] { fired++; });
    // With nothing entered, notify schedules the callback at once; the empty sync waits until it
    // has run.
    q->sync([] {});
    EXPECT_EQ(fired, 1);
    g.enter();
    g.enter();
    g.notify(q, [&] { fired++; });
    // One leave of two: one enter is still open, so the callback stays pending.
    g.leave();
    q->sync([] {});
    EXPECT_EQ(fired, 1);
    g.leave();
    q->sync([] {});
    EXPECT_EQ(fired, 2);
    // A zero timeout succeeds because nothing is entered.
    EXPECT_TRUE(g.waitFor(std::chrono::milliseconds(0)));
}

TEST(ManualClock, FiresOneShotAndRepeatingTimersInDeadlineOrderAndHonoursCancel) {
    auto q = SerialQueue::make("test.clock");
    ManualClock clock(0);
    std::vector<std::string> log;
    // The first deadline is 15 and the timer repeats every 15, giving ticks at 15, 30 and 45
    // below.
    auto rep = clock.schedule(q, 15, 15.0, [&] { log.push_back("tick@" + std::to_string(int(clock.now()))); });
    auto once = clock.after(q, 20, [&] { log.push_back("once@" + std::to_string(int(clock.now()))); });
    auto dropped = clock.after(q, 5, [&] { log.push_back("dropped"); });
    dropped->cancel();
    clock.advance(14.9);
    EXPECT_TRUE(log.empty());
    // Advancing from 14.9 to 45 fires the timers in deadline order, and now() inside each callback
    // reads that timer's deadline, not the target time.
    clock.advance(30.1);  // to 45
    EXPECT_EQ(log, (std::vector<std::string>{"tick@15", "once@20", "tick@30", "tick@45"}));
    rep->cancel();
    clock.advance(100);
    EXPECT_EQ(log.size(), 4u);
    // After both timers are cancelled or spent, none is pending; time still moves on to 145.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_DOUBLE_EQ(clock.now(), 145);
}

TEST(ManualClock, TimersArmedByAFiringTakePartInTheSameAdvance) {
    auto q = SerialQueue::make("test.chain");
    ManualClock clock(0);
    std::vector<double> at;
    // Each firing re-arms 2 later until three have fired, at 1, 3 and 5, all within the one
    // advance to 10.
    std::function<void()> arm = [&] {
        at.push_back(clock.now());
        if (at.size() < 3) clock.after(q, 2, arm);
    };
    clock.after(q, 1, arm);
    clock.advance(10);
    EXPECT_EQ(at, (std::vector<double>{1, 3, 5}));
}

TEST(SystemClock, OneShotTimerFiresOnItsQueue) {
    auto q = SerialQueue::make("test.system");
    std::promise<bool> fired;
    auto start = Clock::system()->now();
    // The callback reports isCurrent, proving it ran on q and not on a clock thread.
    auto t = Clock::system()->after(q, 0.01, [&] { fired.set_value(q->isCurrent()); });
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(f.get());
    EXPECT_GE(Clock::system()->now() - start, 0.01);
}
