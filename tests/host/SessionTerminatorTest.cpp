/*
 * Tests SessionTerminator, which catches chosen signals and hands the signal number and a cause
 * text to a callback on an executor. The fixture uses a ManualExecutor, so callbacks run only when
 * the test drains it. raiseAndSettle raises the signals, then SIGUSR1 on a second terminator, and
 * runs the queue until that witness fires. Because deliveries keep their order, every earlier
 * signal has been handled by then. The tests cover firing once, cause texts by language, release
 * before delivery, refusing SIGKILL, running on a serial queue, and the default action after
 * disarm.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <system_error>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/SessionTerminator.hpp"
#include "support/Waiter.hpp"

namespace aidra {
namespace {

using Call = std::pair<int, std::string>;

// Passing no new action only reads the disposition; the result is SIG_DFL, SIG_IGN or an installed
// handler.
void (*dispositionOf(int signal))(int) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Deliveries go through one pipe in order: once a witness armed with SIGUSR1 has heard
// it, every signal raised before has been delivered.
struct TerminatorFixture : ::testing::Test {
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::vector<Call> calls;
    std::shared_ptr<SessionTerminator> terminator =
        SessionTerminator::make(queue, [this](int s, const std::string& cause) { calls.emplace_back(s, cause); });

    void raiseAndSettle(std::vector<int> signals) {
        int heard = 0;
        // heard counts only the witness's own calls, separate from the fixture's calls.
        auto witness = SessionTerminator::make(queue, [&](int, const std::string&) { ++heard; });
        witness->arm({SIGUSR1});
        for (int s : signals) std::raise(s);
        std::raise(SIGUSR1);
        ASSERT_TRUE(queue->runUntil([&] { return heard == 1; }));
    }

    // Releases the terminator at the end of every test, which gives the signals their default
    // disposition back before the next test.
    void TearDown() override { terminator.reset(); }
};

TEST_F(TerminatorFixture, InterruptCallsOnceAndLaterSignalsAreSwallowedWhileArmed) {
    // A duplicate signal is kept as given in the armed list.
    terminator->arm({SIGINT, SIGTERM, SIGINT});
    EXPECT_EQ(terminator->armed(), (std::vector<int>{SIGINT, SIGTERM, SIGINT}));
    // Caught, never ignored: Linux discards an ignored signal before anyone could hear it.
    for (int s : {SIGINT, SIGTERM}) {
        EXPECT_NE(dispositionOf(s), SIG_IGN);
        EXPECT_NE(dispositionOf(s), SIG_DFL);
    }
    raiseAndSettle({SIGINT});
    EXPECT_EQ(calls, (std::vector<Call>{{2, "Ctrl-C"}}));
    // Still armed, so these signals are caught, but the callback has already fired and is not
    // called again.
    raiseAndSettle({SIGINT, SIGTERM});
    EXPECT_EQ(calls.size(), 1u);

    // Fired once, fired for good: a new arm does not call again.
    terminator->disarm();
    terminator->arm({SIGTERM});
    raiseAndSettle({SIGTERM});
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(TerminatorFixture, CauseTexts) {
    terminator->arm({SIGTERM});
    raiseAndSettle({SIGTERM});
    EXPECT_EQ(calls, (std::vector<Call>{{15, "arrêt du programme"}}));

    auto hangup = SessionTerminator::make(queue, [this](int s, const std::string& cause) { calls.emplace_back(s, cause); });
    hangup->arm({SIGHUP});
    raiseAndSettle({SIGHUP});
    // SIGHUP has no text of its own, so it falls back to "signal" plus the number.
    EXPECT_EQ(calls.back(), (Call{1, "signal 1"}));

    EXPECT_EQ(SessionTerminator::signalText(2, AidraLanguage::de), "Ctrl-C");
    EXPECT_EQ(SessionTerminator::signalText(15, AidraLanguage::de), "Programmende");
    EXPECT_EQ(SessionTerminator::signalText(10, AidraLanguage::en), "signal 10");
}

TEST_F(TerminatorFixture, ReleasedBeforeTheDeliveryDoesNothingAndGivesTheDefaultBack) {
    terminator->arm({SIGINT, SIGTERM});
    std::raise(SIGINT);
    // The signal was raised but the queue not yet run; releasing the terminator now means the
    // queued delivery calls nothing.
    terminator.reset();
    raiseAndSettle({});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dispositionOf(SIGINT), SIG_DFL);
    EXPECT_EQ(dispositionOf(SIGTERM), SIG_DFL);
}

TEST_F(TerminatorFixture, SignalThatCannotBeCaughtIsRefused) {
    // SIGKILL cannot be caught, so arm throws, but SIGTERM, armed before it in the list, stays
    // armed.
    EXPECT_THROW(terminator->arm({SIGTERM, SIGKILL}), std::system_error);
    EXPECT_EQ(terminator->armed(), (std::vector<int>{SIGTERM}));
    terminator->disarm();
    EXPECT_EQ(dispositionOf(SIGTERM), SIG_DFL);
}

TEST(SessionTerminator, CallbackRunsOnItsQueue) {
    auto queue = SerialQueue::make("ch.ostrel.aidra.signals");
    testing::Waiter waiter;
    std::optional<Call> call;
    bool onQueue = false;
    auto terminator = SessionTerminator::make(queue, [&](int s, const std::string& cause) {
        waiter.update([&] {
            call = Call{s, cause};
            onQueue = queue->isCurrent();
        });
    });
    terminator->arm({SIGINT});
    std::raise(SIGINT);
    ASSERT_TRUE(waiter.until([&] { return call.has_value(); }));
    EXPECT_EQ(*call, (Call{2, "Ctrl-C"}));
    EXPECT_TRUE(onQueue);
    terminator->disarm();
}

TEST(SessionTerminatorDeathTest, AfterDisarmInterruptEndsTheProcess) {
    // The threadsafe style re-runs the test binary in the child, so it does not fork a process
    // that holds other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto terminator = SessionTerminator::make(std::make_shared<ManualExecutor>(), [](int, const std::string&) {});
    terminator->arm({SIGINT});
    terminator->disarm();
    EXPECT_TRUE(terminator->armed().empty());
    EXPECT_EQ(dispositionOf(SIGINT), SIG_DFL);
    // With the default action back, SIGINT kills the child.
    EXPECT_EXIT(std::raise(SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace aidra
