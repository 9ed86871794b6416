/*
 * Checks the reconnect policy and the tunnel's behaviour when the connection drops.
 * ReconnectDecision sorts every fault into deliberate or interrupted, sessionEndingFor turns
 * tunnel faults into host endings, and Backoff and SystemRetryScheduler provide the delays and the
 * single pending retry. The fixture tests then show an interrupted loss that reports a disconnect
 * and arms a retry with a fresh key. Deliberate closes, or a missing scheduler, end the tunnel
 * instead. Closing during the wait, late failures from a replaced connection and network-loss
 * reports are all covered.
 */
#include "core/proto/ProtoError.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "core/tunnel/ReconnectDecision.hpp"
#include "core/tunnel/TunnelEndings.hpp"
#include "tunnel/TunnelFixture.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

using K = SessionEnding::Kind;

// Builds the fault the tunnel reports when the relay closes with a code and an optional reason.
TunnelFault closedBy(CloseCode code, std::optional<std::string> reason = std::nullopt) {
    return TunnelError::closed(code, std::move(reason));
}

TEST(ReconnectDecision, VerdictTable) {
    struct Row {
        const char* name;
        std::optional<TunnelFault> error;
        CloseIntent intent;
    };
    auto ending = [](SessionEnding e) { return TunnelFault(e); };
    // The rows with a reason show that the reason text can override the code, as with 4400
    // "session_expired" or 4403 with a maintenance note, which are both interrupted.
    std::vector<Row> rows{
        {"none", std::nullopt, CloseIntent::deliberate},
        {"securityRefused", ending(SessionEnding::securityRefused("x")), CloseIntent::deliberate},
        {"unknown", ending(SessionEnding::unknown("x")), CloseIntent::interrupted},
        {"normal", ending(SessionEnding::normal()), CloseIntent::deliberate},
        {"expired", ending(SessionEnding::of(K::expired)), CloseIntent::interrupted},
        {"closedByOperator", ending(SessionEnding::of(K::closedByOperator)), CloseIntent::interrupted},
        {"closedByClient", ending(SessionEnding::of(K::closedByClient)), CloseIntent::deliberate},
        {"protocolMismatch", ending(SessionEnding::of(K::protocolMismatch)), CloseIntent::deliberate},
        {"relayUnavailable", ending(SessionEnding::of(K::relayUnavailable)), CloseIntent::interrupted},
        {"creditsExhausted", ending(SessionEnding::of(K::creditsExhausted)), CloseIntent::deliberate},
        {"fingerprintRejected", ending(SessionEnding::of(K::fingerprintRejected)), CloseIntent::deliberate},
        {"hostIdentityRejected", ending(SessionEnding::of(K::hostIdentityRejected)), CloseIntent::deliberate},
        {"consentTimedOut", ending(SessionEnding::of(K::consentTimedOut)), CloseIntent::interrupted},
        {"networkLost", ending(SessionEnding::networkLost()), CloseIntent::interrupted},
        {"media", MediaUnavailable(MediaUnavailable::Kind::encoder, "x"), CloseIntent::deliberate},
        {"4408", closedBy(4408), CloseIntent::interrupted},
        {"4403", closedBy(4403), CloseIntent::deliberate},
        {"4400 session_expired: the reason wins", closedBy(4400, "session_expired"), CloseIntent::interrupted},
        {"4403 maintenance", closedBy(4403, "relay restart for maintenance"), CloseIntent::interrupted},
        {"4001 padded upper-case word", closedBy(4400, "  OPERATOR_CLOSED\n"), CloseIntent::interrupted},
        {"empreinte", closedBy(4001, "Empreinte refusée"), CloseIntent::deliberate},
        {"1006", closedBy(1006), CloseIntent::interrupted},
        {"1000", closedBy(1000), CloseIntent::deliberate},
        {"1001", closedBy(1001), CloseIntent::interrupted},
        {"4503", closedBy(4503), CloseIntent::interrupted},
        {"4002", closedBy(4002), CloseIntent::deliberate},
        {"other tunnel error", TunnelError::peerKeyInvalid(), CloseIntent::deliberate},
        {"protocol error", ProtoError::aead(), CloseIntent::deliberate},
        {"network error", TransportFailure::of(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::network_unreachable)))), CloseIntent::interrupted},
        {"JSON error", ProtoJSONError("code", ProtoJSONError::Reason::missing), CloseIntent::interrupted},
    };
    for (const auto& r : rows) EXPECT_EQ(ReconnectDecision::intent(r.error), r.intent) << r.name;
    // A SessionEnding passed directly, rather than in a table row, gives the same verdict.
    EXPECT_EQ(ReconnectDecision::intent(SessionEnding::networkLost()), CloseIntent::interrupted);
    EXPECT_EQ(closeIntent::fromRawValue("interrupted"), CloseIntent::interrupted);
    // Raw values are matched case by case, so a capitalised value is rejected.
    EXPECT_EQ(closeIntent::fromRawValue("Interrupted"), std::nullopt);
}

TEST(TunnelEndings, TunnelErrorsBecomeTheHostsEndings) {
    EXPECT_EQ(sessionEndingFor(std::nullopt).kind(), K::normal);
    EXPECT_EQ(sessionEndingFor(closedBy(4408, "session_expired")).kind(), K::expired);
    // A close with 1012 and no reason maps to relayUnavailable.
    EXPECT_EQ(sessionEndingFor(closedBy(1012)).kind(), K::relayUnavailable);
    auto invalid = sessionEndingFor(TunnelError::peerKeyInvalid());
    EXPECT_EQ(invalid.kind(), K::securityRefused);
    EXPECT_EQ(invalid.detail(), "clé publique du pair illisible");
    auto other = sessionEndingFor(TunnelError::textMessageReceived());
    EXPECT_EQ(other.kind(), K::unknown);
    // When there is a reason, it follows the code after an em dash; an empty reason leaves the
    // dash out.
    EXPECT_EQ(TunnelError::closed(4408, "session_expired").description(),
              "connexion fermée par le relais (code 4408) \u2014 session_expired");
    EXPECT_EQ(TunnelError::closed(4408, "").description(), "connexion fermée par le relais (code 4408)");
}

TEST(Backoff, StandardHostDelaysAndJitterBounds) {
    auto b = Backoff::standardHost();
    // Attempts up to 1 wait 1 s and each later attempt doubles the delay (3 gives 4, 6 gives 32).
    // From attempt 7 on, the delay is capped at 60.
    std::vector<std::pair<long, double>> base{{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {6, 32}, {7, 60}, {100, 60}, {100000, 60}};
    for (auto [attempt, d] : base) EXPECT_EQ(b.baseDelay(attempt).count(), d) << attempt;
    bool sawLow = false, sawHigh = false;
    // halfJitter must stay within [d/2, d]; over 2000 draws of 10 s, both ends of that range must
    // be reached.
    for (int i = 0; i < 2000; ++i) {
        double j = Backoff::halfJitter(Seconds(10)).count();
        ASSERT_GE(j, 5);
        ASSERT_LE(j, 10);
        sawLow |= j < 5.5;
        sawHigh |= j > 9.5;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(Backoff::halfJitter(Seconds(0)).count(), 0);
    EXPECT_EQ(Backoff::noJitter(Seconds(7)).count(), 7);
}

TEST(SystemRetryScheduler, OnlyTheLastScheduledActionRunsAndCancelDropsIt) {
    auto clock = std::make_shared<ManualExecutor>();
    SystemRetryScheduler s(clock);
    std::atomic<int> first{0}, second{0};
    s.schedule(1s, [&] { first++; });
    // Scheduling replaces the earlier pending action, so only the 2 s one runs.
    s.schedule(2s, [&] { second++; });
    clock->advance(5s);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    s.schedule(1s, [&] { first++; });
    // cancel drops the pending action, so advancing the clock runs nothing.
    s.cancel();
    clock->advance(5s);
    EXPECT_EQ(first, 0);
    const std::string label = tunnelQueueLabel("retry");
    EXPECT_EQ(label.substr(label.size() - 19), ".aidra.tunnel.retry");
}

TEST_F(TunnelTest, ThreeLossesGiveGrowingDelaysAndANewKeyEachTimeThenASessionResetsTheCount) {
    build(true);
    tunnel->connect();
    std::vector<std::string> keys{sentHello(*transport(0)).pubkey};
    // Half-jittered ranges for base delays of 1, 2 and 4 s on attempts 1 to 3.
    const std::pair<double, double> ranges[] = {{0.5, 1}, {1, 2}, {2, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        // The connection fails with no close frame, which counts as interrupted and triggers a
        // retry.
        transport(i)->fail();  // no close frame: the platform's network error
        ASSERT_TRUE(events->until([&] { return events->disconnects.size() == i + 1; }));
        double delay = events->disconnects[i].second;
        EXPECT_GE(delay, ranges[i].first);
        EXPECT_LE(delay, ranges[i].second);
        EXPECT_EQ(tunnel->attempt(), static_cast<long>(i + 1));
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::connecting);
        ASSERT_TRUE(transport(i)->waitEnded());
        EXPECT_TRUE(transport(i)->ending()->abnormal);
        ASSERT_TRUE(clock->waitForPendingTimers(1));  // the retry is armed just after the report
        // Just before the delay no new transport exists; 2 ms later the next one opens and sends a
        // hello with a new key.
        clock->advance(toDuration(Seconds(delay - 0.001)));
        EXPECT_EQ(transports.size(), i + 1) << "opened before the delay";
        clock->advance(2ms);  // past the deadline despite rounding
        keys.push_back(sentHello(*transport(i + 1)).pubkey);
        EXPECT_NE(keys[i + 1], keys[i]);
    }
    announceSession(*transport(3));
    ASSERT_TRUE(events->until([&] { return events->sessions.size() == 1; }));
    // The session on the fourth connection reports one reconnection and resets the attempt count
    // to 0.
    EXPECT_EQ(events->reconnects, 1);
    EXPECT_EQ(tunnel->attempt(), 0);
    EXPECT_EQ(events->order, (std::vector<std::string>{"disconnected", "disconnected", "disconnected", "reconnected", "session"}));
    EXPECT_TRUE(events->closes.empty());
}

TEST_F(TunnelTest, DeliberateClosesAndMissingSchedulerEndTheTunnel) {
    struct Case {
        bool scheduler;
        CloseCode code;
        std::optional<std::string> reason;
    };
    // 4403 and 1000 are deliberate even with a scheduler. Without a scheduler even an interrupted
    // 4408, or a failure with no code, ends the tunnel.
    for (auto c : {Case{true, 4403, std::nullopt}, Case{true, 1000, std::nullopt}, Case{false, 4408, "session_expired"},
                   Case{false, 0, std::nullopt}}) {
        events->closes.clear();
        std::size_t before = transports.size();
        build(c.scheduler);
        tunnel->connect();
        current()->fail(c.code, c.reason);
        auto error = waitClose();
        EXPECT_TRUE(events->disconnects.empty());
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
        if (c.code) {
            auto closed = errorAs<TunnelError>(error);
            ASSERT_TRUE(closed);
            EXPECT_EQ(closed->code(), c.code);
            EXPECT_EQ(closed->reason(), c.reason);
        }
        // 120 s later no retry has opened a transport.
        clock->advance(120s);
        EXPECT_EQ(transports.size(), before + 1) << c.code;
    }
}

TEST_F(TunnelTest, CloseDuringTheWaitOpensNothingAndClosesOnce) {
    build(true);
    tunnel->connect();
    transport(0)->fail(4503, "relay_unavailable");
    ASSERT_TRUE(events->until([&] { return events->disconnects.size() == 1; }));
    ASSERT_TRUE(clock->waitForPendingTimers(1));
    // Closing while the retry timer is armed must cancel it: advancing past any delay opens
    // nothing, and only one close is reported.
    tunnel->close();
    clock->advance(120s);
    waitClose();
    EXPECT_EQ(transports.size(), 1u);
    EXPECT_EQ(events->closes.size(), 1u);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
}

TEST_F(TunnelTest, OneBrokenConnectionCountsOnceAndItsLateReportsSpareTheNextOne) {
    build(true);
    tunnel->connect();
    auto old = transport(0);
    old->sentFrames(1);
    {
        std::lock_guard lk(transportsChanged->mutex());
        // Holding sends keeps the stats write pending, so it can fail later through releaseHeld.
        old->holdSends = true;
    }
    announceSession(*old);
    auto viewer = announcePeer(*old);
    ASSERT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
    tunnel->sendSecure(MsgType::stats, 0, Bytes{1});
    old->sentFrames(2);
    // The write fails and the receive fails, for the same broken connection. The tunnel asks
    // for the next message once it has handled the peer announcement.
    ASSERT_TRUE(transportsChanged->until([&] { return static_cast<bool>(old->pending); }));
    // Copies the pending receive completion under the fixture's mutex so the test can complete it
    // later.
    auto receiveCompletion = [&] {
        std::lock_guard lk(transportsChanged->mutex());
        return old->pending;
    }();
    ASSERT_TRUE(receiveCompletion);
    // The write fails with broken_pipe, which gives the only disconnect report and attempt 1.
    old->releaseHeld(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::broken_pipe))));
    ASSERT_TRUE(events->until([&] { return events->disconnects.size() == 1; }));
    EXPECT_EQ(tunnel->attempt(), 1);
    ASSERT_TRUE(clock->waitForPendingTimers(1));
    clock->advance(1s);
    auto fresh = transport(1);
    fresh->sentFrames(1);
    // The old connection's receive reports its failure only now, after the new one opened.
    receiveCompletion(ReceiveResult::failure(std::make_exception_ptr(std::runtime_error("late"))));
    announceSession(*fresh);
    ASSERT_TRUE(events->until([&] { return events->reconnects == 1; }));
    EXPECT_EQ(events->disconnects.size(), 1u);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::awaitingPeer);
    EXPECT_FALSE(fresh->ending());
}

TEST_F(TunnelTest, ReportedNetworkLossReconnectsOnlyWhileConnected) {
    build(true);
    // Reports are acted on only while a connection is up; here the tunnel is idle, so nothing
    // happens.
    tunnel->reportNetworkLoss();  // idle: nothing
    tunnel->connect();
    transport(0)->sentFrames(1);
    tunnel->reportNetworkLoss();
    ASSERT_TRUE(events->until([&] { return events->disconnects.size() == 1; }));
    EXPECT_EQ(errorAs<SessionEnding>(events->disconnects[0].first)->kind(), K::networkLost);
    // During the retry wait the tunnel is connecting, so a second report adds no disconnect.
    tunnel->reportNetworkLoss();  // connecting: ignored
    ASSERT_TRUE(clock->waitForPendingTimers(1));
    clock->advance(1s);
    EXPECT_EQ(transport(1)->sentFrames(1).size(), 1u);
    EXPECT_EQ(events->disconnects.size(), 1u);
}

}  // namespace

namespace {

// makeWithHello uses the given hello and keypair unchanged for the first connection. Each
// reconnection sends a copy of that hello with only the public key replaced.
TEST_F(TunnelTest, AGivenHelloIsUsedFirstThenCopiedWithAFreshKeyForEachReconnection) {
    auto given = freshHello();
    given.hello.enrolmentCode = "123456";
    tunnel = AidraTunnel::makeWithHello(configuration(true), given.hello, given.keypair);
    tunnel->setCallbacks(events->callbacks());
    // The given hello is already available before connect.
    EXPECT_EQ(tunnel->hello(), given.hello);  // before any connection
    tunnel->connect();
    EXPECT_EQ(sentHello(*transport(0)), given.hello);
    transport(0)->fail();
    ASSERT_TRUE(events->until([&] { return events->disconnects.size() == 1; }));
    ASSERT_TRUE(clock->waitForPendingTimers(1));
    clock->advance(1s);
    auto second = sentHello(*transport(1));
    EXPECT_NE(second.pubkey, given.hello.pubkey);
    // Putting the original key back shows that every other field was copied unchanged.
    second.pubkey = given.hello.pubkey;
    EXPECT_EQ(second, given.hello);
}

}  // namespace
