/*
 * Exercises dispatch on real threads: a SerialQueue runs work from several producers one item at a
 * time, its sync waits behind earlier work and runs inline on the queue, and its last owner may
 * drop it from its own thread; a two-thread WorkerPool lets one item block while another runs, and
 * runs every queued item before it is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <future>
#include <vector>

#include "core/dispatch/SerialQueue.hpp"
#include "core/dispatch/WorkerPool.hpp"
#include "support/Waiter.hpp"

using namespace aidra;

TEST(SerialQueue, RunsWorkInOrderFromManyThreadsAndSyncSeesEverythingBefore) {
    auto q = SerialQueue::make("test.order");
    std::vector<int> seen;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i) q->async([&seen, p, i] { seen.push_back(p * 1000 + i); });
        });
    for (auto& t : producers) t.join();
    std::size_t n = 0;
    q->sync([&] { n = seen.size(); });
    // The producers were joined before this sync, so 400 items (4 × 100) seen here shows that sync
    // waited for every earlier async; seen is only touched on the queue, so it needs no lock.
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
    auto* raw = q.get();
    // q is moved into the item, so the item holds the last reference and raw is the only way left
    // to post.
    raw->async([q = std::move(q), &done]() mutable {
        q.reset();  // the last owner: the queue is destroyed on its own thread
        done.set_value();
    });
    EXPECT_EQ(done.get_future().wait_for(aidra::testing::kWait), std::future_status::ready);
}

TEST(WorkerPool, ABlockedItemHoldsBackNoOtherAndEveryQueuedItemRunsBeforeItStops) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> done{0};
    std::promise<void> second;
    {
        auto pool = WorkerPool::make("test.pool", 2);
        pool->post([&] {
            EXPECT_TRUE(pool->isCurrent());
            released.wait();
            ++done;
        });
        pool->post([&] { second.set_value(); });
        // The second item runs while the first still waits.
        ASSERT_EQ(second.get_future().wait_for(aidra::testing::kWait), std::future_status::ready);
        EXPECT_FALSE(pool->isCurrent());
        std::promise<void> fired;
        pool->postAt(pool->now(), [&] { fired.set_value(); });
        ASSERT_EQ(fired.get_future().wait_for(aidra::testing::kWait), std::future_status::ready);
        for (int i = 0; i < 10; ++i) pool->post([&] { ++done; });
        release.set_value();
    }
    // One blocked item plus ten later ones: the pool was destroyed at the closing brace only after
    // each of them ran.
    EXPECT_EQ(done.load(), 11);
}
