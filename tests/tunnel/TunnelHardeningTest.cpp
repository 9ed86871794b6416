// Races and hostile relays around the host tunnel's connection: a close racing an opening,
// a peer announcement racing a loss, secrets kept past the end, a clock stopped under the
// tunnel's lock, a relay that pings without reading, one that goes silent, and a write that
// fails after the relay's close.
#include <future>
#include <thread>

#include "core/session/Heartbeat.hpp"
#include "core/tunnel/TunnelEndings.hpp"
#include "tunnel/TunnelFixture.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// Holds the hello producer at a chosen call until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;

    void enterAndWait() {
        std::unique_lock lk(m);
        entered = true;
        cv.notify_all();
        cv.wait_for(lk, kWait, [&] { return open; });
    }
    bool waitEntered() {
        std::unique_lock lk(m);
        return cv.wait_for(lk, kWait, [&] { return entered; });
    }
    void release() {
        std::lock_guard lk(m);
        open = true;
        cv.notify_all();
    }
};

AidraTunnel::MakeHello gatedAt(int call, std::shared_ptr<Gate> gate) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    return [calls, call, gate] {
        if (++*calls == call) gate->enterAndWait();
        return freshHello();
    };
}

class TunnelHardening : public TunnelTest {
protected:
    // Nothing went out on, nor was opened from, the connection at `index`, if it was made.
    bool untouched(std::size_t index) {
        std::lock_guard lk(transportsChanged->mutex());
        if (transports.size() <= index) return true;
        return !transports[index]->resumed && transports[index]->sent.empty();
    }
    std::size_t closeCount() {
        std::lock_guard lk(events->w.mutex());
        return events->closes.size();
    }
    // Lets every queued callback run.
    void drainCallbacks() { callbackQueue->sync([] {}); }
    // The tunnel connects, the relay announces the session and the console joins.
    std::shared_ptr<FakeTransport> joined() {
        tunnel->connect();
        auto t = current();
        t->sentFrames(1);
        announceSession(*t);
        announcePeer(*t);
        EXPECT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
        return t;
    }
    void holdSends(FakeTransport& t) {
        std::lock_guard lk(transportsChanged->mutex());
        t.holdSends = true;
    }
};

TEST_F(TunnelHardening, CloseWhileConnectBuildsItsHelloWinsAndReportsOnce) {
    auto gate = std::make_shared<Gate>();
    build(false, gatedAt(1, gate));
    std::thread connecting([&] { tunnel->connect(); });
    ASSERT_TRUE(gate->waitEntered());
    tunnel->close();
    gate->release();
    connecting.join();
    tunnel->close();
    tunnel->connect();
    waitClose();
    drainCallbacks();
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
    EXPECT_TRUE(untouched(0)) << "a closed tunnel opened a connection";
    EXPECT_EQ(closeCount(), 1u);
    EXPECT_FALSE(tunnel->holdsSessionSecrets());
}

TEST_F(TunnelHardening, CloseWhileAReconnectionBuildsItsHelloWinsAndReportsOnce) {
    auto gate = std::make_shared<Gate>();
    build(true, gatedAt(2, gate));
    tunnel->connect();
    transport(0)->fail();
    ASSERT_TRUE(events->until([&] { return events->disconnects.size() == 1; }));
    ASSERT_TRUE(clock->waitForPendingTimers(1));
    std::thread retrying([&] { clock->advance(1s); });  // the reconnection runs on this thread
    ASSERT_TRUE(gate->waitEntered());
    tunnel->close();
    gate->release();
    retrying.join();
    tunnel->close();
    waitClose();
    drainCallbacks();
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
    EXPECT_TRUE(untouched(1)) << "a closed tunnel reconnected";
    EXPECT_EQ(closeCount(), 1u);
}

// The peer announcement is received but not yet handled when the connection is lost or the
// tunnel closed: its keys must not revive the connection that is gone.
TEST_F(TunnelHardening, APeerAnnouncementOvertakenByALossOrACloseStoresNoKeys) {
    for (const bool closing : {false, true}) {
        auto inbound = std::make_shared<ManualExecutor>();
        auto c = configuration(true);
        c.callbackExecutor = inbound;
        tunnel = AidraTunnel::make(std::move(c));
        tunnel->setCallbacks(events->callbacks());
        const std::size_t first = transports.size();
        tunnel->connect();
        auto t = transport(first);
        announceSession(*t);
        inbound->runUntilIdle();
        announcePeer(*t);  // handed to the callback executor, not yet handled
        if (closing) tunnel->close();
        else tunnel->reportNetworkLoss();
        inbound->runUntilIdle();
        EXPECT_FALSE(tunnel->keys()) << closing;
        EXPECT_FALSE(tunnel->holdsSessionSecrets()) << closing;
        EXPECT_TRUE(events->words.empty()) << closing;
        if (closing) {
            EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
            continue;
        }
        // The loss is handled as a loss: the tunnel reconnects instead of staying "established".
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::connecting);
        ASSERT_TRUE(clock->waitForPendingTimers(1));
        clock->advance(1s);
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::awaitingSession);
        EXPECT_EQ(transport(first + 1)->sentFrames(1).size(), 1u);
    }
}

TEST_F(TunnelHardening, TheKeysAndTheKeyPairGoWhenTheSessionEnds) {
    struct Case {
        const char* name;
        bool reconnecting;
        std::function<void(TunnelHardening&, FakeTransport&)> end;
    };
    const std::vector<Case> cases{
        {"close", false, [](TunnelHardening& f, FakeTransport&) { f.tunnel->close(); }},
        {"refusal", false, [](TunnelHardening& f, FakeTransport&) { f.tunnel->refuseConsent(); }},
        {"loss", false, [](TunnelHardening&, FakeTransport& t) { t.fail(); }},
        {"loss before a reconnection", true, [](TunnelHardening&, FakeTransport& t) { t.fail(); }},
    };
    for (const auto& c : cases) {
        events = std::make_shared<Events>();
        build(c.reconnecting);
        tunnel->connect();
        auto t = current();
        announceSession(*t);
        announcePeer(*t);
        ASSERT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
        std::weak_ptr<SessionKeys> keys = tunnel->keys();
        ASSERT_FALSE(keys.expired());
        c.end(*this, *t);
        ASSERT_TRUE(events->until([&] { return !events->closes.empty() || !events->disconnects.empty(); })) << c.name;
        EXPECT_FALSE(tunnel->holdsSessionSecrets()) << c.name;
        EXPECT_TRUE(keys.expired()) << c.name;
    }
}

// A keep-alive clock that checks, from another thread, that the tunnel's lock is free
// whenever the tunnel stops it.
class LockProbingClock : public KeepAliveClock {
public:
    void start(Duration interval, ExecutorRef executor, std::function<void()> tick) override {
        inner_.start(interval, std::move(executor), std::move(tick));
    }
    void stop() override {
        inner_.stop();
        auto t = tunnel.lock();
        if (!t) return;
        auto answered = std::make_shared<std::promise<void>>();
        auto done = answered->get_future();
        std::thread([t, answered] {
            t->state();  // takes the tunnel's lock
            answered->set_value();
        }).detach();
        ++stops;
        if (done.wait_for(kWait) != std::future_status::ready) ++stoppedUnderLock;
    }

    std::weak_ptr<AidraTunnel> tunnel;
    std::atomic<int> stops{0}, stoppedUnderLock{0};

private:
    SystemKeepAliveClock inner_;
};

TEST_F(TunnelHardening, TheKeepAliveClockIsStoppedOutsideTheTunnelsLock) {
    const std::vector<std::function<void(TunnelHardening&, FakeTransport&)>> endings{
        [](TunnelHardening&, FakeTransport& t) { t.fail(); },  // loss, then a reconnection
        [](TunnelHardening& f, FakeTransport&) { f.tunnel->reportNetworkLoss(); },
        [](TunnelHardening& f, FakeTransport&) { f.tunnel->close(); },
        [](TunnelHardening& f, FakeTransport&) { f.tunnel->closeGracefully(std::nullopt, 1s); },
    };
    for (const auto& end : endings) {
        events = std::make_shared<Events>();
        auto probe = std::make_shared<LockProbingClock>();
        auto c = configuration(true);
        c.keepAliveClock = probe;
        tunnel = AidraTunnel::make(std::move(c));
        probe->tunnel = tunnel;
        tunnel->setCallbacks(events->callbacks());
        tunnel->connect();
        auto t = current();
        t->sentFrames(1);
        end(*this, *t);
        ASSERT_TRUE(events->until([&] { return probe->stops > 0; }));
        EXPECT_EQ(probe->stoppedUnderLock, 0);
        tunnel->close();
        EXPECT_EQ(probe->stoppedUnderLock, 0);
    }
}

// A relay that floods pings and never reads: the pongs stop growing the send queue at the
// back-pressure threshold, and past the hard cap the connection ends.
TEST_F(TunnelHardening, ARelayThatPingsWithoutReadingCannotGrowTheSendQueue) {
    auto c = configuration(false);
    c.limits = {.backpressureBytes = 1024, .hardCapBytes = 8192};
    tunnel = AidraTunnel::make(std::move(c));
    tunnel->setCallbacks(events->callbacks());
    tunnel->connect();
    auto t = current();
    t->sentFrames(1);
    announceSession(*t);
    auto viewer = announcePeer(*t);
    ASSERT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
    holdSends(*t);
    for (std::uint64_t echo = 1; echo <= 400; ++echo) {
        const Frame ping = Heartbeat::ping(echo);
        t->deliverFrame(ping.msgType, ping.flags, ping.payload);
    }
    t->deliver(TunnelInbound::binary(viewer->sealFrame(MsgType::stats, 0, Direction::viewerToAgent, Bytes{1}).encoded()));
    ASSERT_TRUE(events->until([&] { return events->secure.size() == 1; }));  // every ping was handled
    EXPECT_LE(tunnel->pendingSendBytes(), 1024 + 16);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::established);

    // Frames that may not be dropped fill the queue up to the cap: then the connection ends.
    for (int i = 0; i < 7; ++i) tunnel->sendSecure(MsgType::stats, 0, Bytes(1000, 1));  // the seventh passes the cap
    auto error = errorAs<TunnelError>(waitClose());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TunnelError::Kind::sendQueueOverflow);
    ASSERT_TRUE(t->waitEnded());
    EXPECT_TRUE(t->ending()->cancelled && t->ending()->abnormal);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
}

// A relay that answers nothing any more, pings included: after 45 s of silence the link is
// lost, as a broken one is: the connection is dropped, and the tunnel ends or, with a retry
// scheduler, tries again.
TEST_F(TunnelHardening, ARelayThatFallsSilentIsALostLinkAfterTheSilenceLimit) {
    for (const bool reconnecting : {false, true}) {
        events = std::make_shared<Events>();
        build(reconnecting);
        auto t = joined();
        clock->advance(linkSilenceLimit - 1ms);
        drainCallbacks();
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::established) << reconnecting;
        EXPECT_FALSE(t->ending()) << reconnecting;
        clock->advance(1ms);
        ASSERT_TRUE(t->waitEnded()) << reconnecting;
        EXPECT_TRUE(t->ending()->cancelled && t->ending()->abnormal) << reconnecting;
        ASSERT_TRUE(events->until([&] { return !events->closes.empty() || !events->disconnects.empty(); }));
        std::lock_guard lk(events->w.mutex());
        const auto& fault = reconnecting ? events->disconnects.at(0).first : events->closes.at(0);
        ASSERT_TRUE(fault && fault->as<SessionEnding>()) << describe(fault);
        EXPECT_EQ(fault->as<SessionEnding>()->kind(), SessionEnding::Kind::networkLost) << reconnecting;
    }
}

// The relay closes while a write is still out: that write fails first, but the session ends
// as the relay's close says (1000: a normal end), not as a lost network.
TEST_F(TunnelHardening, AWriteThatFailsAfterTheRelaysCloseEndsAsThatClose) {
    build();
    auto t = joined();
    holdSends(*t);
    tunnel->sendSecure(MsgType::stats, 0, Bytes{1});
    t->closeFrameRead(1000);
    t->releaseHeld(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::broken_pipe))));
    t->fail(1000);
    const auto fault = waitClose();
    const auto error = errorAs<TunnelError>(fault);
    ASSERT_TRUE(error) << describe(fault);
    EXPECT_EQ(*error, TunnelError::closed(1000, std::nullopt));
    EXPECT_EQ(sessionEndingFor(fault).kind(), SessionEnding::Kind::normal);
}

}  // namespace
