/*
 * Runs end-to-end checks of the host tunnel against the development service's relay, once over
 * plain WebSocket and once over TLS, as the test parameter selects. Each test starts the service
 * in SetUp and connects a host tunnel with startHost. Most tests then join a viewer with
 * joinViewer, which needs a reported session first. HostEvents collects tunnel callbacks and the
 * relay's host-end reports, so tests block on until() with a deadline instead of sleeping. Timers
 * are scheduled on a manual executor, so the ping and the reconnect retry here happen only when a
 * test advances it.
 */
#include <gtest/gtest.h>


#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/TestViewer.hpp"
#include "support/TsanSuppressions.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// What the host tunnel reported, waited on with deadlines.
struct HostEvents : Waiter, std::enable_shared_from_this<HostEvents> {
    std::vector<SessionPayload> sessions;
    // order logs session, disconnected and reconnected reports in arrival order so a test can
    // check their sequence; words keeps each peer's words for comparison with the viewer's.
    std::vector<std::string> words, order;
    std::vector<std::pair<MsgType, Bytes>> secure;
    std::vector<double> rtts;
    std::vector<std::optional<TunnelFault>> closes;
    // The retry delay in seconds that came with each disconnection; the reconnect test advances
    // the clock by it.
    std::vector<double> delays;
    std::vector<devservice::PeerEnd> hostEnds;  // how the relay saw the host's connections end

    // Each callback records its report through the waiter's update(), which the tests' until()
    // predicates then observe.
    AidraTunnel::Callbacks callbacks() {
        AidraTunnel::Callbacks c;
        auto self = shared_from_this();  // a tunnel may report after its test ended
        c.onSession = [self](const SessionPayload& p) { self->update([&] { self->sessions.push_back(p); self->order.push_back("session"); }); };
        // The peer payload is dropped; only the words are kept.
        c.onPeer = [self](const PeerPayload&, const std::string& w) { self->update([&] { self->words.push_back(w); }); };
        c.onSecureFrame = [self](MsgType t, std::uint8_t, ByteView b) { self->update([&] { self->secure.emplace_back(t, Bytes(b.begin(), b.end())); }); };
        c.onRTT = [self](AidraTunnel::Milliseconds ms) { self->update([&] { self->rtts.push_back(ms.count()); }); };
        c.onClose = [self](const std::optional<TunnelFault>& e) { self->update([&] { self->closes.push_back(e); }); };
        c.onDisconnected = [self](const std::optional<TunnelFault>&, Seconds d) { self->update([&] { self->delays.push_back(d.count()); self->order.push_back("disconnected"); }); };
        c.onReconnected = [self] { self->update([&] { self->order.push_back("reconnected"); }); };
        return c;
    }
};

// The parameter is true for TLS (the wss instance) and false for plain WebSocket.
class RelaySession : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        svc = std::make_unique<devservice::DevService>(serviceOptions(GetParam()));
        svc->start();
        // The observer captures events by shared pointer, so a report arriving late still has a
        // live target; only host-side ends are kept.
        svc->relay().setEndObserver([events = events](const std::string&, bool host, const devservice::PeerEnd& end) {
            if (host) events->update([&] { events->hostEnds.push_back(end); });
        });
        // Both the host tunnel and the viewers dial with this factory, which trusts the test
        // certificate authority for the TLS instance.
        factory = WebSocketTransport::factory(trustingTestCA());
    }
    void TearDown() override {
        if (tunnel) tunnel->stop();
        svc->stop();
    }

    // reconnecting installs a retry scheduler on the manual clock; expectSession false skips the
    // wait for a session when the relay is meant to refuse it.
    void startHost(bool reconnecting = false, bool expectSession = true) {
        AidraTunnel::Configuration c;
        c.url = svc->agentURL();
        // A fresh keypair is built on every call, which is why the reconnect test expects a new
        // public key after the drop.
        c.makeHello = [] {
            Keypair k;
            HelloPayload h;
            h.agentVersion = "0.1.0";
            h.pubkey = k.publicKeyBase64URL();
            h.displays = {DisplayDescriptor{1, 1920, 1080, 2, "Écran intégré"}};
            return AidraTunnel::HelloPair{h, k};
        };
        c.makeTransport = factory;
        c.keepAliveClock = std::make_shared<SystemKeepAliveClock>();
        if (reconnecting) c.retryScheduler = std::make_shared<SystemRetryScheduler>(clock);
        c.executor = clock;
        c.callbackExecutor = callbackQueue;
        tunnel = AidraTunnel::make(std::move(c));
        tunnel->setCallbacks(events->callbacks());
        tunnel->connect();
        if (expectSession) {
            ASSERT_TRUE(events->until([&] { return !events->sessions.empty(); }));
        }
    }

    // Joins the latest session and waits for the host to report a peer's words, so callers can
    // compare with words.at(0).
    std::unique_ptr<TestViewer> joinViewer() {
        auto v = std::make_unique<TestViewer>(*svc, factory, events->sessions.back().sessionID);
        EXPECT_TRUE(events->until([&] { return !events->words.empty(); }));
        return v;
    }

    std::unique_ptr<devservice::DevService> svc;
    TransportFactory factory;
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbackQueue = SerialQueue::make("test.e2e.cb");
    std::shared_ptr<AidraTunnel> tunnel;
    std::shared_ptr<HostEvents> events = std::make_shared<HostEvents>();
};

TEST_P(RelaySession, BothEndsShowTheSameWordsAndTheViewersPointerReachesTheHost) {
    startHost();
    auto viewer = joinViewer();
    EXPECT_EQ(events->words.at(0), viewer->words());
    // The display name from makeHello reaches the viewer through the relay unchanged, non-ASCII
    // characters included.
    EXPECT_EQ(viewer->announcement.at("displays").at(0).at("name"), "Écran intégré");
    EXPECT_EQ(viewer->announcement.at("relay_capabilities"), nlohmann::json::array({"collaboration_v1"}));

    // Sealed by the viewer; the host must decrypt it back to exactly these bytes.
    Bytes pointer{0, 10, 0, 20, 1, 0, 0, 0, 0, 0};
    viewer->sendSealed(MsgType::pointer, pointer);
    ASSERT_TRUE(events->until([&] { return events->secure.size() == 1; }));
    EXPECT_EQ(events->secure[0], (std::pair<MsgType, Bytes>{MsgType::pointer, pointer}));
}

TEST_P(RelaySession, VideoWaitsForConsentThenArrivesInOrder) {
    startHost();
    auto viewer = joinViewer();
    // Before grantConsent the tunnel throws on video; afterwards each trySendSecure returns true.
    EXPECT_THROW(tunnel->trySendSecure(MsgType::video, 0, Bytes{1}), TunnelError);
    tunnel->grantConsent();
    for (std::uint8_t i = 0; i < 10; ++i) ASSERT_TRUE(tunnel->trySendSecure(MsgType::video, 0, Bytes(1000, i)));
    // Frame i is filled with byte i, so matching fills prove the frames arrived in order.
    for (std::uint8_t i = 0; i < 10; ++i) {
        auto f = viewer->next();
        EXPECT_EQ(f.msgType, MsgType::video);
        EXPECT_EQ(f.payload, Bytes(1000, i));
    }
}

TEST_P(RelaySession, RefusedConsentReachesTheViewerAs4403) {
    startHost();
    auto viewer = joinViewer();
    // Refusing consent makes the relay close the viewer with 4403 and this reason, so its next
    // receive fails.
    tunnel->refuseConsent();
    EXPECT_FALSE(receiveOne(*viewer->transport).ok());
    EXPECT_EQ(viewer->transport->closeCode(), 4403);
    EXPECT_EQ(viewer->transport->closeReason(), "fingerprint_rejected");
}

TEST_P(RelaySession, AMalformedSessionCodeClosesWithProtocolError) {
    // The relay hands out a session code containing a letter; the host tunnel closes with a
    // protocol error instead of reporting a session, so startHost must not wait for one.
    svc->relay().setCodeSource([] { return std::string("12a456"); });
    startHost(false, false);
    // The tunnel's own close report and the relay's view of the end arrive independently, so both
    // are awaited.
    ASSERT_TRUE(events->until([&] { return !events->closes.empty() && !events->hostEnds.empty(); }));
    EXPECT_TRUE(events->sessions.empty());
    EXPECT_TRUE(events->hostEnds[0].closeFrame);
    EXPECT_EQ(events->hostEnds[0].code, 4400);
    EXPECT_EQ(events->hostEnds[0].reason, "protocol_error");
}

TEST_P(RelaySession, APingIsAnsweredAndTheRoundTripReported) {
    startHost();
    auto viewer = joinViewer();
    // Advancing 15s makes the host ping; the viewer answers after 40ms more of manual time, so the
    // reported round trip is exactly 40.
    clock->advance(15s);
    auto ping = viewer->next();
    ASSERT_EQ(ping.msgType, MsgType::ping);
    EXPECT_FALSE(Heartbeat::isPong(ping));
    clock->advance(40ms);
    sendAndWait(*viewer->transport, Heartbeat::pong(Heartbeat::echo(ping)).encoded());
    ASSERT_TRUE(events->until([&] { return !events->rtts.empty(); }));
    EXPECT_NEAR(events->rtts[0], 40, 1e-6);
    // The viewer's own ping is answered by the host through the relay.
    sendAndWait(*viewer->transport, Heartbeat::ping(9).encoded());
    EXPECT_EQ(viewer->next(), Heartbeat::pong(9));
}

TEST_P(RelaySession, ADroppedConnectionReconnectsWithANewKeyBeforeTheNextSession) {
    startHost(true);
    auto firstKey = tunnel->hello()->pubkey;
    auto firstSession = events->sessions[0].sessionID;
    ASSERT_TRUE(svc->relay().dropHost(firstSession));
    ASSERT_TRUE(events->until([&] { return events->delays.size() == 1; }));
    // The first retry delay lies between half a second and a second.
    EXPECT_GE(events->delays[0], 0.5);
    EXPECT_LE(events->delays[0], 1);
    ASSERT_TRUE(clock->waitForPendingTimers(1));  // the retry is armed just after the report
    // Advancing by exactly the reported delay fires the armed retry.
    clock->advance(toDuration(Seconds(events->delays[0])));
    ASSERT_TRUE(events->until([&] { return events->sessions.size() == 2; }));
    EXPECT_EQ(events->order, (std::vector<std::string>{"session", "disconnected", "reconnected", "session"}));
    EXPECT_NE(tunnel->hello()->pubkey, firstKey);
    // The relay's ticket book lists the new session under the new key and no longer knows the
    // first session.
    auto presence = svc->tickets().findHost({.sessionID = events->sessions[1].sessionID});
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->pubkey, tunnel->hello()->pubkey);
    EXPECT_FALSE(svc->tickets().findHost({.sessionID = firstSession}));
    // The new session pairs as the first would have.
    auto viewer = joinViewer();
    EXPECT_EQ(events->words.at(0), viewer->words());
}

INSTANTIATE_TEST_SUITE_P(WsAndWss, RelaySession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wss" : "ws"; });

}  // namespace
