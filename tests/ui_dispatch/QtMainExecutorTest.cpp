/*
 * Checks QtMainExecutor, which runs work on the Qt application's thread. Posted work runs later,
 * never inline, and keeps each posting thread's order. Timers fire at or after their deadline in
 * deadline order, with ties kept in scheduling order, and may be armed from any thread. Work run
 * by a timer may post, schedule and cancel. Destroying the executor cancels its timers but not
 * work already posted. A global gtest environment creates the QCoreApplication that every test's
 * executor runs on, and QTest::qWaitFor and qWait spin its event loop until the expected work has
 * run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Waiter.hpp"
#include "ui/dispatch/QtMainExecutor.hpp"

namespace aidra::ui {
namespace {

using namespace std::chrono_literals;

class QtCoreEnvironment : public ::testing::Environment {
public:
    // QCoreApplication keeps references to argc and argv, so they are members that live as long as
    // app_. name_ holds the 16 letters and the terminating NUL.
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[17] = "test_ui_dispatch";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
// gtest takes ownership of the environment and runs SetUp before the first test.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtCoreEnvironment);

// What ran, in order, with whether it ran on the executor's thread.
struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    bool allOnMain = true;
    // allOnMain turns false for good as soon as one entry runs off the executor's thread.
    void add(const QtMainExecutor& executor, std::string entry) {
        std::lock_guard lk(mutex);
        allOnMain = allOnMain && executor.isCurrent();
        entries.push_back(std::move(entry));
    }
    std::size_t size() {
        std::lock_guard lk(mutex);
        return entries.size();
    }
};

TEST(QtMainExecutor, PostedWorkRunsLaterOnTheMainThreadInOrder) {
    auto executor = QtMainExecutor::make();
    Log log;
    EXPECT_TRUE(executor->isCurrent());
    for (int i = 0; i < 3; ++i) executor->post([&, i] { log.add(*executor, "main " + std::to_string(i)); });
    // An empty log right after the three posts shows that post never runs the work inline.
    EXPECT_EQ(log.size(), 0u) << "never inline";

    // Four threads post 50 items each: each thread's items keep their order.
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            if (!executor->isCurrent()) ++offMain;
            for (int i = 0; i < 50; ++i)
                executor->post([&, t, i] { log.add(*executor, std::to_string(t) + ":" + std::to_string(i)); });
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(offMain, 4);
    // 3 main-thread entries plus 4 threads × 50 entries gives 203.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 203; }, aidra::testing::kWaitMs));
    EXPECT_TRUE(log.allOnMain);
    EXPECT_EQ(std::vector<std::string>(log.entries.begin(), log.entries.begin() + 3),
              (std::vector<std::string>{"main 0", "main 1", "main 2"}));
    std::vector<int> next(4, 0);
    // The entries after the first three read "t:i". t is a single digit because there are fewer
    // than ten threads. next[t] is the index expected next from thread t, so threads may
    // interleave but each thread's items must arrive in order.
    for (std::size_t k = 3; k < log.entries.size(); ++k) {
        const auto& e = log.entries[k];
        const int t = e[0] - '0', i = std::stoi(e.substr(2));
        EXPECT_EQ(i, next[t]++) << e;
    }
}

TEST(QtMainExecutor, TimersRunAtOrAfterTheirDeadlineInDeadlineOrder) {
    auto executor = QtMainExecutor::make();
    Log log;
    const auto start = executor->now();
    auto at = [&](std::string name, std::chrono::milliseconds delay) {
        const TimePoint deadline = start + delay;
        // Each timer checks, as it runs, that the executor's clock has reached its deadline.
        return executor->postAt(deadline, [&, name, deadline] {
            log.add(*executor, name);
            EXPECT_GE(executor->now(), deadline) << name;
        });
    };
    at("c", 60ms);
    at("a", 20ms);
    at("b1", 40ms);
    at("b2", 40ms);  // same deadline: scheduling order
    // x is cancelled before the test returns to the event loop, so it never fires. Of the six
    // timers scheduled, five stay pending.
    auto cancelled = at("x", 30ms);
    at("late", -5ms);  // past deadlines run at once, first
    cancelled->cancel();
    EXPECT_EQ(executor->pendingTimers(), 5u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 5; }, aidra::testing::kWaitMs));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"late", "a", "b1", "b2", "c"}));
    EXPECT_TRUE(log.allOnMain);
    EXPECT_EQ(executor->pendingTimers(), 0u);
}

TEST(QtMainExecutor, TimersArmedFromAnotherThreadFireOnTheMainThread) {
    auto executor = QtMainExecutor::make();
    Log log;
    std::thread([&] {
        executor->postAfter(10ms, [&] { log.add(*executor, "from a thread"); });
        // The timer with the past deadline, though armed second, runs first.
        executor->postAfter(-1s, [&] { log.add(*executor, "at once"); });
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, aidra::testing::kWaitMs));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"at once", "from a thread"}));
    EXPECT_TRUE(log.allOnMain);
}

TEST(QtMainExecutor, TimerWorkMaySchedulePostAndCancel) {
    auto executor = QtMainExecutor::make();
    Log log;
    // second is assigned before qWaitFor first runs the event loop, so the 5 ms timer finds it set
    // when it cancels the 8 ms timer.
    std::shared_ptr<Timer> second;
    executor->postAfter(5ms, [&] {
        log.add(*executor, "first");
        executor->post([&] { log.add(*executor, "posted"); });
        executor->postAfter(5ms, [&] { log.add(*executor, "rescheduled"); });
        second->cancel();
    });
    second = executor->postAfter(8ms, [&] { log.add(*executor, "cancelled"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }, aidra::testing::kWaitMs));
    // The extra 20 ms gives the cancelled timer time to fire if cancel had not worked, so a fourth
    // entry would show up in the log.
    QTest::qWait(20);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"first", "posted", "rescheduled"}));
}

TEST(QtMainExecutor, DestroyingTheExecutorCancelsItsTimers) {
    auto executor = QtMainExecutor::make();
    bool ran = false, posted = false;
    executor->postAfter(5ms, [&] { ran = true; });
    executor->post([&] { posted = true; });
    // The last owner may let go on another thread.
    std::thread([e = std::move(executor)]() mutable { e.reset(); }).join();
    // 30 ms is well past the 5 ms deadline, so ran staying false means the timer was cancelled
    // rather than not yet due.
    QTest::qWait(30);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(posted) << "posted work is already in the event queue";
}

}  // namespace
}  // namespace aidra::ui
