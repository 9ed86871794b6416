/*
 * Exercises SealedChannel, which reads messages from a transport and hands clear frames, opened
 * sealed frames, texts, odd pings, round trips and faults to its owner's callbacks, while it
 * queues writes with back-pressure and a hard cap. A Recorder captures every callback under one
 * Waiter's lock. Each test builds a channel with make, optionally calls setKeys, then calls start.
 * The typed tests run the same scenario on a ManualExecutor with virtual time and on a SerialQueue
 * thread with the steady clock. FakeTransport (and StallingTransport, which blocks its first
 * write) plays the socket and shares the wire Waiter with the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <variant>

#include "core/channel/SealedChannel.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/BE.hpp"
#include "core/session/Heartbeat.hpp"
#include "support/FakeTransport.hpp"
#include "support/TsanSuppressions.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// Host and viewer keys both derive from these values, so frames the viewer seals open in the
// channel and the reverse.
const Bytes ikm(32, 0x42), salt(16, 0x24);

// What a channel reported, in order.
struct Recorder : std::enable_shared_from_this<Recorder> {
    // Every field below is changed only inside w.update, so a predicate passed to until, or to
    // read, sees a consistent state.
    Waiter w;
    std::vector<std::string> order;
    std::vector<std::pair<MsgType, Bytes>> clear, sealed;
    std::vector<Duration> roundTrips;
    std::vector<std::size_t> oddPings;
    std::vector<ChannelFault> failures;
    std::vector<TransportFailure> sendFailures;
    int texts = 0;

    // Each callback captures a shared_ptr to the recorder. A channel left behind after rebuild
    // therefore still writes into its own old recorder rather than into a freed one.
    SealedChannel::Events events() {
        auto self = shared_from_this();
        SealedChannel::Events e;
        e.clear = [self](const Frame::View& f) {
            self->w.update([&] { self->clear.emplace_back(f.msgType, Bytes(f.payload.begin(), f.payload.end())); self->order.push_back("clear"); });
        };
        e.sealed = [self](MsgType t, std::uint8_t, ByteView p) {
            self->w.update([&] { self->sealed.emplace_back(t, Bytes(p.begin(), p.end())); self->order.push_back("sealed"); });
        };
        e.text = [self] { self->w.update([&] { self->texts++; self->order.push_back("text"); }); };
        e.oddPing = [self](std::size_t n) { self->w.update([&] { self->oddPings.push_back(n); }); };
        e.roundTrip = [self](Duration d) { self->w.update([&] { self->roundTrips.push_back(d); }); };
        e.failure = [self](const ChannelFault& f) { self->w.update([&] { self->failures.push_back(f); self->order.push_back("failure"); }); };
        e.sendFailed = [self](const TransportFailure& f) { self->w.update([&] { self->sendFailures.push_back(f); }); };
        return e;
    }
    // Runs f under the Waiter's mutex, since on a serial queue the callbacks run on another
    // thread.
    template <class F>
    auto read(F&& f) {
        std::lock_guard lk(w.mutex());
        return f();
    }
};

// Where the channel runs: a manual executor on virtual time, driven by the test, or a
// serial queue on its own thread and the steady clock.
struct OnManualExecutor {
    std::shared_ptr<ManualExecutor> ex = std::make_shared<ManualExecutor>();
    ExecutorRef executor() const { return ex; }
    // Runs queued tasks until the predicate, read under the recorder's lock, holds; false means
    // the executor ran dry first.
    template <class P>
    bool until(Recorder& r, P&& done) {
        return ex->runUntil([&] { return r.read(done); });
    }
    // Runs what was handed over, so that the channel asks for its next message.
    void settle() { ex->runUntilIdle(); }
    // Moves the virtual clock forward, which runs any timer that falls due, such as the silence
    // watch.
    void advance(Duration d) { ex->advance(d); }
    static constexpr bool virtualTime = true;
};

struct OnSerialQueue {
    QueueRef queue = SerialQueue::make("test.channel");
    ExecutorRef executor() const { return queue; }
    // Blocks until the queue's thread makes the predicate true, so nothing has to be pumped by
    // hand.
    template <class P>
    bool until(Recorder& r, P&& done) {
        return r.w.until(std::forward<P>(done));
    }
    void settle() {}  // the fake transport waits for the next receive itself
    // Real time cannot be pushed, so round trips measured here are checked only for being
    // non-negative.
    void advance(Duration) {}
    static constexpr bool virtualTime = false;
};

template <class Runner>
class SealedChannelOn : public ::testing::Test {
protected:
    Runner run;
    // The wire Waiter's mutex guards the fake transport's state (pending receive, holdSends),
    // which the test reads and sets under that lock.
    std::shared_ptr<Waiter> wire = std::make_shared<Waiter>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(wire);
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    std::shared_ptr<SessionKeys> hostKeys = std::make_shared<SessionKeys>(ikm, salt);
    SessionKeys viewerKeys{ikm, salt};
    std::shared_ptr<SealedChannel> channel;

    // No keys are set here, so sealed frames fail until a test calls setKeys. start is what makes
    // the transport resume reading.
    void SetUp() override {
        SealedChannel::Configuration c;
        c.transport = transport;
        c.sealing = Direction::agentToViewer;
        c.executor = run.executor();
        c.pings = std::make_shared<PingBook>(PingPolicy{1});
        channel = SealedChannel::make(std::move(c), rec->events());
        channel->start();
    }
};

using Runners = ::testing::Types<OnManualExecutor, OnSerialQueue>;
TYPED_TEST_SUITE(SealedChannelOn, Runners);

// The same component on both executors: frames both ways, a round trip, and one ending.
TYPED_TEST(SealedChannelOn, PumpsFramesBothWaysMeasuresARoundTripAndEndsOnce) {
    auto& t = *this->transport;
    auto& rec = *this->rec;
    EXPECT_TRUE(t.resumed);

    // The session frame arrives before any keys, and clear frames need none.
    t.deliverFrame(MsgType::session, 0, bytesOf("{}"));  // clear frames go to the owner as they are
    this->run.settle();
    this->channel->setKeys(this->hostKeys);
    const Frame up = this->viewerKeys.sealFrame(MsgType::pointer, 0, Direction::viewerToAgent, Bytes{1, 2, 3});
    t.deliverFrame(up.msgType, up.flags, up.payload);
    // Waits for the sealed callback. The order check that follows proves that the clear frame was
    // handed over first.
    ASSERT_TRUE(this->run.until(rec, [&] { return rec.sealed.size() == 1; }));
    EXPECT_EQ(rec.sealed[0], (std::pair<MsgType, Bytes>{MsgType::pointer, Bytes{1, 2, 3}}));
    EXPECT_EQ(rec.order, (std::vector<std::string>{"clear", "sealed"}));

    // The channel seals as agentToViewer, so the viewer must open the frame with that same
    // direction.
    EXPECT_EQ(this->channel->sendSealed(MsgType::video, 0, Bytes(100, 7)), SealedChannel::Sent::queued);
    const Bytes down = t.sentFrames(1).at(0);
    EXPECT_EQ(this->viewerKeys.openFrame(Frame::decode(down), Direction::agentToViewer), Bytes(100, 7));

    this->channel->ping();
    const Frame ping = Frame::decode(t.sentFrames(2).at(1));
    EXPECT_EQ(ping, Heartbeat::ping(1));
    // The pong arrives exactly 250 ms of virtual time after the ping, so on the manual executor
    // the round trip must equal 250 ms.
    this->run.advance(250ms);
    const Frame pong = Heartbeat::pong(1);
    this->run.settle();
    t.deliverFrame(pong.msgType, pong.flags, pong.payload);
    ASSERT_TRUE(this->run.until(rec, [&] { return rec.roundTrips.size() == 1; }));
    if (TypeParam::virtualTime) EXPECT_EQ(rec.roundTrips[0], 250ms);
    else EXPECT_GE(rec.roundTrips[0], Duration::zero());

    // Only the first ending counts: close returns true, and a later cancel returns false and does
    // not change the code or reason.
    EXPECT_TRUE(this->channel->close(4400, "protocol_error"));
    EXPECT_FALSE(this->channel->cancel(true));
    ASSERT_TRUE(t.waitEnded());
    EXPECT_EQ(t.ending()->code, 4400);
    EXPECT_EQ(t.ending()->reason, "protocol_error");
    EXPECT_FALSE(this->channel->keys()) << "the keys go with the connection";
    EXPECT_EQ(this->channel->sendSealed(MsgType::video, 0, Bytes{1}), SealedChannel::Sent::refused);
    this->run.settle();
    EXPECT_TRUE(rec.read([&] { return rec.failures.empty(); })) << "the owner's own ending is not reported back";
}

class SealedChannelTest : public SealedChannelOn<OnManualExecutor> {
protected:
    // Running until idle lets the channel handle the frame and post its next receive before the
    // test goes on.
    void deliverAndRun(MsgType type, std::uint8_t flags, Bytes payload) {
        transport->deliverFrame(type, flags, std::move(payload));
        run.settle();
    }
    // Replaces the transport, recorder and channel. Keys are set before start, so sealed frames
    // open from the first message.
    void rebuild(ChannelLimits limits, bool exactPings = false, std::optional<Duration> silenceLimit = std::nullopt) {
        transport = std::make_shared<FakeTransport>(wire);
        rec = std::make_shared<Recorder>();
        SealedChannel::Configuration c;
        c.transport = transport;
        c.sealing = Direction::agentToViewer;
        c.executor = run.executor();
        c.exactPingLength = exactPings;
        c.limits = limits;
        c.silenceLimit = silenceLimit;
        channel = SealedChannel::make(std::move(c), rec->events());
        channel->setKeys(hostKeys);
        channel->start();
    }
    // A non-null pending receive means the channel is still asking the transport for messages.
    bool asksForMore() {
        std::lock_guard lk(wire->mutex());
        return transport->pending != nullptr;
    }
};

// Every message that cannot be read ends reading with its fault; a text or other message
// does not.
TEST_F(SealedChannelTest, UnreadableMessagesStopReadingWithTheirFault) {
    SessionKeys viewer(ikm, salt);
    const Frame first = viewer.sealFrame(MsgType::key, 0, Direction::viewerToAgent, Bytes{1});
    Frame tampered = viewer.sealFrame(MsgType::key, 0, Direction::viewerToAgent, Bytes{2});
    // Changing the flags after sealing makes authentication fail, which shows up as an aead error
    // rather than a malformed frame.
    tampered.flags = 1;
    struct Case {
        const char* name;
        bool keys;
        std::vector<Bytes> messages;
        ChannelFault expected;
    };
    // The replay case sends one sealed frame twice: the first opens, and the second repeats
    // sequence 0.
    const std::vector<Case> cases{
        {"seven bytes", true, {Bytes(7, 0x4F)}, MalformedFrame{ProtoError::shortFrame()}},
        {"unknown type", true, {Bytes{0x12, 0, 0, 0, 0, 0, 0, 0}}, MalformedFrame{ProtoError::badType(0x12)}},
        {"sealed before keys", false, {first.encoded()}, SealedBeforeKeys{MsgType::key}},
        {"replay", true, {first.encoded(), first.encoded()}, UnopenedFrame{MsgType::key, ProtoError::replayedSequence(0, 0)}},
        {"changed flags", true, {tampered.encoded()}, UnopenedFrame{MsgType::key, ProtoError::aead()}},
    };
    for (const auto& c : cases) {
        rebuild({});
        if (!c.keys) channel->setKeys(nullptr);
        else channel->setKeys(std::make_shared<SessionKeys>(ikm, salt));
        // A text and an unknown kind of message come first in each case. The text is counted once,
        // and neither one ends reading.
        transport->deliver(TunnelInbound::text());
        run.settle();
        transport->deliver(TunnelInbound::other());
        run.settle();
        for (const auto& m : c.messages) {
            transport->deliver(TunnelInbound::binary(m));
            run.settle();
        }
        ASSERT_EQ(rec->failures.size(), 1u) << c.name;
        EXPECT_EQ(rec->failures[0], c.expected) << c.name;
        EXPECT_EQ(rec->texts, 1) << c.name;
        EXPECT_FALSE(asksForMore()) << c.name << ": read on after a failure";
        // Only binary messages count toward bytesReceived. All messages in a case have the same
        // length, so the replay case expects 2 × its frame length.
        EXPECT_EQ(channel->statistics().bytesReceived,
                  static_cast<std::int64_t>(c.messages.size() * c.messages[0].size()))
            << c.name;
    }
}

TEST_F(SealedChannelTest, AFailedReceiveIsAPeerCloseWhenACloseCodeCameElseATransportFailure) {
    rebuild({});
    // A receive that fails with a close code becomes PeerClosed with that code and reason; one
    // without a code becomes a network TransportFailure.
    transport->fail(4408, "session_expired");
    run.settle();
    ASSERT_EQ(rec->failures.size(), 1u);
    EXPECT_EQ(rec->failures[0], (ChannelFault{PeerClosed{4408, "session_expired"}}));

    rebuild({});
    transport->fail();
    run.settle();
    ASSERT_EQ(rec->failures.size(), 1u);
    const auto* failure = std::get_if<TransportFailure>(&rec->failures[0]);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->network);
}

// A write that fails because the far end closed with a close frame is not a failure of its
// own: the close that the receive reports is what ended the connection.
TEST_F(SealedChannelTest, AWriteFailedAfterTheFarEndsCloseLeavesTheEndToThatClose) {
    rebuild({});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    // With sends held, this write stays pending until the test releases it with a broken-pipe
    // error, after the close frame was read.
    channel->sendSealed(MsgType::stats, 0, Bytes{1});
    transport->closeFrameRead(1000);
    transport->releaseHeld(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::broken_pipe))));
    run.settle();
    EXPECT_TRUE(rec->sendFailures.empty());
    // The receive then fails with the same code 1000, and only that close is reported, with no
    // reason.
    transport->fail(1000);
    run.settle();
    EXPECT_EQ(rec->failures, (std::vector<ChannelFault>{PeerClosed{1000, std::nullopt}}));
}

// With a silence limit, a connection that brings nothing for that long is reported once,
// counted from the opening and then from its last message; without one nothing is.
TEST_F(SealedChannelTest, ALinkSilentForTheLimitIsReportedOnceFromItsLastMessage) {
    // An unmatched pong produces no round trip and sends nothing, so it only tests that an arrival
    // restarts the silence count.
    const Frame unknownPong = Heartbeat::pong(99);  // answers nothing, sends nothing: only arrives
    rebuild({}, false, 45s);
    // 44 s is under the 45 s limit. Each arrival then restarts the count, so ten 30 s gaps never
    // reach it.
    run.advance(44s);
    deliverAndRun(unknownPong.msgType, unknownPong.flags, unknownPong.payload);
    for (int i = 0; i < 10; ++i) {
        run.advance(30s);
        deliverAndRun(unknownPong.msgType, unknownPong.flags, unknownPong.payload);
    }
    run.advance(45s - 1ms);
    EXPECT_TRUE(rec->failures.empty());
    run.advance(1ms);
    EXPECT_EQ(rec->failures, (std::vector<ChannelFault>{LinkSilent{45s}}));
    // Ten more minutes bring no second report: the watch fires only once.
    run.advance(10min);
    EXPECT_EQ(rec->failures.size(), 1u);
    EXPECT_TRUE(transport->sentFrames(0).empty());

    rebuild({});
    run.advance(10min);
    EXPECT_TRUE(rec->failures.empty());
    // Ending the channel lets its watch go.
    rebuild({}, false, 45s);
    channel->cancel(false);
    run.advance(10min);
    EXPECT_TRUE(rec->failures.empty());
    // A cancelled channel leaves no timer behind on the executor.
    EXPECT_EQ(run.ex->pendingTimers(), 0u);
}

TEST_F(SealedChannelTest, PingsAreAnsweredByLengthRule) {
    // Four bytes are appended to an 8-byte ping payload, making a 12-byte ping.
    Bytes twelve = Heartbeat::ping(77).payload;
    twelve.insert(twelve.end(), {9, 9, 9, 9});
    // Tolerant (the host): a longer ping is read from its first 8 bytes, a shorter one ignored.
    rebuild({});
    deliverAndRun(MsgType::ping, 0, twelve);
    deliverAndRun(MsgType::ping, 0, Bytes(7, 0));
    // Only bit 0 of the flags tells a pong from a ping, so 0xFE is still a ping and gets an
    // answer.
    deliverAndRun(MsgType::ping, 0xFE, Heartbeat::ping(5).payload);  // bit 0 clear: a ping
    auto sent = transport->sentFrames(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Frame::decode(sent[0]), Heartbeat::pong(77));
    EXPECT_EQ(Frame::decode(sent[1]), Heartbeat::pong(5));
    EXPECT_TRUE(rec->oddPings.empty());

    // Exact (the console): any other length is reported, and only 8 bytes are answered.
    rebuild({}, true);
    deliverAndRun(MsgType::ping, 0, twelve);
    // Flags 1 marks a pong. Its 7-byte length is still reported in exact mode, and it gets no
    // answer.
    deliverAndRun(MsgType::ping, 1, Bytes(7, 0));
    deliverAndRun(MsgType::ping, 0, Heartbeat::ping(6).payload);
    // In exact mode the 12-byte and 7-byte messages are reported by length, and only the 8-byte
    // ping (echo 6) is answered.
    EXPECT_EQ(rec->oddPings, (std::vector<std::size_t>{12, 7}));
    sent = transport->sentFrames(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Frame::decode(sent[0]), Heartbeat::pong(6));
    // A pong for a ping never sent reports nothing.
    deliverAndRun(MsgType::ping, 1, Heartbeat::ping(42).payload);
    EXPECT_TRUE(rec->roundTrips.empty());
}

// A peer that pings without reading: pongs stop piling up at the back-pressure threshold,
// and only the latest one is answered once the writes drain.
TEST_F(SealedChannelTest, PongsCoalescePastTheBackPressureThreshold) {
    // Each pong is 16 bytes. Ten pongs fill 160 bytes, which is not yet above the threshold, so an
    // eleventh is queued, making 176. The other 189 of the 200 pings then collapse into a single
    // pending pong.
    rebuild({.backpressureBytes = 160, .hardCapBytes = 1000});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    for (std::uint64_t echo = 1; echo <= 200; ++echo) deliverAndRun(MsgType::ping, 0, Heartbeat::ping(echo).payload);
    const auto stats = channel->statistics();
    EXPECT_EQ(stats.pendingSendBytes, 176);  // 11 pongs of 16 bytes: the eleventh passed the threshold
    EXPECT_EQ(stats.coalescedPongs, 189);
    EXPECT_TRUE(rec->failures.empty());
    transport->releaseHeld();
    // Twelve frames go out: the 11 queued pongs, then one pong for the latest echo, 200.
    const auto sent = transport->sentFrames(12);
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(Frame::decode(sent.back()), Heartbeat::pong(200));
    EXPECT_EQ(channel->statistics().pendingSendBytes, 0);
}

TEST_F(SealedChannelTest, DroppableFramesAreRefusedAboveTheThresholdWithoutTakingASequence) {
    rebuild({.backpressureBytes = 100, .hardCapBytes = 1000});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    // A 68-byte payload makes a 100-byte frame, so the queue sits exactly at the threshold, and a
    // droppable frame is still accepted at that level.
    EXPECT_EQ(channel->sendSealed(MsgType::stats, 0, Bytes(68, 1)), SealedChannel::Sent::queued);  // exactly 100
    EXPECT_EQ(channel->sendSealed(MsgType::video, 0, Bytes(1, 2), true), SealedChannel::Sent::queued);
    // 100 bytes are now queued plus the video frame, which is above the threshold, so this
    // droppable frame is refused. A non-droppable clipboard frame is still queued after it.
    EXPECT_EQ(channel->sendSealed(MsgType::video, 0, Bytes(1, 3), true), SealedChannel::Sent::backpressured);
    EXPECT_EQ(channel->sendSealed(MsgType::clipboard, 0, Bytes(1, 4)), SealedChannel::Sent::queued);
    EXPECT_EQ(channel->statistics().droppedByBackpressure, 1);
    // An oversized plaintext throws before anything is queued or any sequence number is used.
    EXPECT_THROW(channel->sendSealed(MsgType::clipboard, 0, Bytes(SessionKeys::maxPlaintext + 1, 0)), ProtoError);
    SessionKeys viewer(ikm, salt);
    const auto sent = transport->sentFrames(3);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The 8 bytes after the header hold the sequence. Sequences 0, 1 and 2 prove the refused
        // video frame used none, so the viewer opens all three in order.
        EXPECT_EQ(BE::readU64(ByteView(sent[i]).subspan(Frame::headerLength), 0), i);
        viewer.openFrame(Frame::decode(sent[i]), Direction::agentToViewer);
    }
}

// The far end no longer reads: past the hard cap the connection ends at once.
TEST_F(SealedChannelTest, TheHardCapOnWaitingBytesEndsTheConnection) {
    rebuild({.backpressureBytes = 100, .hardCapBytes = 300});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    // Three 100-byte frames fill the 300-byte cap exactly. A fourth would make 400, so it is
    // refused and the transport is cancelled as abnormal.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(channel->sendSealed(MsgType::stats, 0, Bytes(68, 1)), SealedChannel::Sent::queued);
    EXPECT_EQ(channel->sendSealed(MsgType::stats, 0, Bytes(68, 1)), SealedChannel::Sent::refused);
    ASSERT_TRUE(transport->waitEnded());
    EXPECT_TRUE(transport->ending()->cancelled && transport->ending()->abnormal);
    run.settle();
    ASSERT_EQ(rec->failures.size(), 1u);
    EXPECT_EQ(rec->failures[0], (ChannelFault{SendQueueOverflow{400}}));
    EXPECT_TRUE(channel->ended());
}

TEST_F(SealedChannelTest, StopAcceptingRefusesNewFramesAndReportsTheDrain) {
    rebuild({});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    channel->sendSealed(MsgType::hostIdentity, 0, bytesOf("{}"));
    int drained = 0;
    // After stopAccepting, both sealed and clear sends are refused. The callback runs only once
    // the held write has completed, and then it runs exactly once.
    channel->stopAccepting([&] { drained++; });
    EXPECT_EQ(channel->sendSealed(MsgType::stats, 0, Bytes{1}), SealedChannel::Sent::refused);
    EXPECT_EQ(channel->sendClear(MsgType::ping, 0, Heartbeat::ping(1).payload), SealedChannel::Sent::refused);
    run.settle();
    EXPECT_EQ(drained, 0);
    transport->releaseHeld();
    run.settle();
    EXPECT_EQ(drained, 1);
    EXPECT_EQ(transport->sentFrames(1).size(), 1u);
}

TEST_F(SealedChannelTest, AFailedWriteIsReportedAndReadingGoesOn) {
    rebuild({});
    {
        std::lock_guard lk(wire->mutex());
        transport->holdSends = true;
    }
    channel->sendSealed(MsgType::stats, 0, Bytes{1});
    // The failed write is reported as a send failure, not as a channel fault. Its bytes leave the
    // pending count, and the receive stays posted.
    transport->releaseHeld(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::broken_pipe))));
    run.settle();
    ASSERT_EQ(rec->sendFailures.size(), 1u);
    EXPECT_TRUE(rec->sendFailures[0].network);
    EXPECT_TRUE(asksForMore());
    EXPECT_EQ(channel->statistics().pendingSendBytes, 0);
}

// A transport whose first write blocks until the test lets it go, as a slow socket would.
class StallingTransport : public FakeTransport {
public:
    using FakeTransport::FakeTransport;
    void send(Bytes data, SendCompletion c) override {
        // exchange makes only the first caller wait. Later sends pass straight through to
        // FakeTransport, and the stalled send continues once release is called.
        if (!stalled_.exchange(true)) {
            std::unique_lock lk(m_);
            inside_ = true;
            cv_.notify_all();
            cv_.wait(lk, [&] { return released_; });
        }
        FakeTransport::send(std::move(data), std::move(c));
    }
    void waitInside() {
        std::unique_lock lk(m_);
        // The wait is bounded by kWait, so a test that never reaches the write cannot hang here.
        cv_.wait_for(lk, kWait, [&] { return inside_; });
    }
    void release() {
        std::lock_guard lk(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::atomic<bool> stalled_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool inside_ = false, released_ = false;
};

// A close goes out after every frame accepted before it; a cancel drops what is still queued.
TEST_F(SealedChannelTest, ACloseFollowsTheAcceptedFramesACancelDropsThem) {
    for (const bool closing : {true, false}) {
        auto stalling = std::make_shared<StallingTransport>(wire);
        transport = stalling;
        rec = std::make_shared<Recorder>();
        SealedChannel::Configuration c;
        c.transport = transport;
        c.executor = run.executor();
        channel = SealedChannel::make(std::move(c), rec->events());
        channel->setKeys(hostKeys);
        channel->start();
        // This thread blocks inside the transport's first write, so the next send must queue
        // behind it.
        std::thread first([&] { channel->sendSealed(MsgType::key, 0, Bytes{1}); });  // stalls inside the write
        stalling->waitInside();
        EXPECT_EQ(channel->sendSealed(MsgType::key, 0, Bytes{2}), SealedChannel::Sent::queued);  // waits its turn
        if (closing) EXPECT_TRUE(channel->close(1000, std::nullopt));
        else EXPECT_TRUE(channel->cancel(false));
        EXPECT_EQ(channel->sendSealed(MsgType::key, 0, Bytes{3}), SealedChannel::Sent::refused);
        stalling->release();
        first.join();
        ASSERT_TRUE(transport->waitEnded());
        // A close waits for the queued second frame, so two frames go out with a normal ending. A
        // cancel drops that frame, so one goes out and the ending is a cancel.
        EXPECT_EQ(transport->sentFrames(1).size(), closing ? 2u : 1u) << closing;
        EXPECT_EQ(transport->ending()->cancelled, !closing);
    }
}

// Many threads seal at once: frames reach the transport in the order of their sequences.
TEST_F(SealedChannelTest, ConcurrentSendersLeaveInSequenceOrder) {
    // The limits are high enough that none of the 800 frames is refused. Each frame's sequence
    // must equal its place in the transport's output, so sequences are handed out in the same
    // order as the writes.
    rebuild({.backpressureBytes = 1 << 30, .hardCapBytes = 1 << 30});
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&] {
            for (int i = 0; i < 200; ++i) channel->sendSealed(MsgType::stats, 0, Bytes(16, 1));
        });
    for (auto& t : senders) t.join();
    const auto sent = transport->sentFrames(800);
    ASSERT_EQ(sent.size(), 800u);
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(BE::readU64(ByteView(sent[i]).subspan(Frame::headerLength), 0), i);
}

}  // namespace
