#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <future>

#include "core/proto/BE.hpp"
#include "support/ChildProcess.hpp"
#include "support/HostileRelay.hpp"
#include "support/RelayHarness.hpp"
#include "support/TsanSuppressions.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

// A frame of `type` whose payload is `n` bytes, each message distinguishable by `tag`.
Bytes frameOfSize(std::size_t payload, std::uint8_t tag = 0) {
    Bytes m(Frame::headerLength + payload, tag);
    auto h = Frame::header(MsgType::video, 0, std::min(payload, Frame::maxPayload));
    std::copy(h.begin(), h.end(), m.begin());
    auto len = BE::u32(static_cast<std::uint32_t>(payload));  // may announce more than the limit
    std::copy(len.begin(), len.end(), m.begin() + 4);
    return m;
}

class RelayTransport : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        auto o = serviceOptions(GetParam());
        o.maxMessageBytes = 8 * 1024 * 1024;  // lets the relay pass one message past the clients' limit
        svc = std::make_unique<devservice::DevService>(o);
        svc->start();
        factory = WebSocketTransport::factory(trustingTestCA());
    }
    std::unique_ptr<devservice::DevService> svc;
    TransportFactory factory;
};

TEST_P(RelayTransport, LargestMessageArrivesAndOneByteMoreFailsTheReceive) {
    auto p = pairThroughRelay(*svc, factory);
    auto largest = frameOfSize(Frame::maxPayload, 7);
    ASSERT_EQ(largest.size(), WebSocketTransport::maximumMessageSize);
    sendAndWait(*p.viewer, largest);
    auto r = receiveOne(*p.host);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.message->kind, TunnelInbound::Kind::binary);
    EXPECT_EQ(r.message->data, largest);

    sendAndWait(*p.viewer, frameOfSize(Frame::maxPayload + 1));
    EXPECT_FALSE(receiveOne(*p.host).ok());
}

TEST_P(RelayTransport, CloseCodeAndReasonCrossTheRelayIntact) {
    struct Case {
        CloseCode code;
        std::optional<std::string> reason;
        std::optional<std::string> seen;
    };
    for (const auto& c : {Case{4403, "fingerprint_rejected", "fingerprint_rejected"}, Case{4400, std::nullopt, std::nullopt},
                          Case{4408, "", std::nullopt}, Case{1000, "fin — merci", "fin — merci"}}) {
        auto p = pairThroughRelay(*svc, factory);
        EXPECT_EQ(p.host->closeCode(), 0);
        p.viewer->close(c.code, c.reason);
        EXPECT_FALSE(receiveOne(*p.host).ok());
        EXPECT_EQ(p.host->closeCode(), c.code);
        EXPECT_EQ(p.host->closeReason(), c.seen);
        EXPECT_FALSE(receiveOne(*p.viewer).ok());  // the closer's own receive ends too
    }
}

TEST_P(RelayTransport, CancelVariantsAndA1006CloseArriveAsThePartSays) {
    struct Case {
        const char* name;
        std::function<void(TunnelTransport&)> end;
        CloseCode seen;  // 0: no close frame, which the platform reports as 1006
    };
    std::vector<Case> cases{
        {"cancel", [](TunnelTransport& t) { t.cancel(false); }, 1001},
        {"abnormal cancel", [](TunnelTransport& t) { t.cancel(true); }, 0},
        // 1006 is never written in a close frame: asking for it drops the connection.
        {"close 1006", [](TunnelTransport& t) { t.close(1006, "abnormal"); }, 0},
    };
    for (const auto& c : cases) {
        auto p = pairThroughRelay(*svc, factory);
        c.end(*p.viewer);
        EXPECT_FALSE(receiveOne(*p.host).ok());
        EXPECT_EQ(p.host->closeCode(), c.seen) << c.name;
        EXPECT_EQ(p.host->closeReason(), std::nullopt) << c.name;
    }
}

TEST_P(RelayTransport, SendsMadeBeforeTheOpenAndACloseBehindThemArriveInOrder) {
    auto host = factory(svc->agentURL());
    host->resume();
    sendAndWait(*host, minimalHello("k"));
    auto sessionID = ProtoJSON::parse(receiveFrame(*host).payload).at("session_id").get<std::string>();
    auto ticket = svc->tickets().issue({.sessionID = sessionID}, {.viewerPubkey = "v", .operatorName = "T"});
    ASSERT_TRUE(ticket);

    auto viewer = factory(svc->viewerURL(ticket->ticket));
    viewer->resume();  // the opening handshake takes round trips: everything below is sent before it ends
    std::vector<std::exception_ptr> outcomes;
    std::mutex m;
    for (std::uint8_t i = 0; i < 20; ++i)
        viewer->send(Frame{MsgType::stats, 0, Bytes{i}}.encoded(), [&](std::exception_ptr e) {
            std::lock_guard lk(m);
            outcomes.push_back(e);
        });
    viewer->close(4002, "client_closed");

    EXPECT_EQ(receiveFrame(*host).msgType, MsgType::peer);
    for (std::uint8_t i = 0; i < 20; ++i) {
        auto f = receiveFrame(*host);
        EXPECT_EQ(f.payload, Bytes{i});
    }
    EXPECT_FALSE(receiveOne(*host).ok());
    EXPECT_EQ(host->closeCode(), 4002);
    EXPECT_EQ(host->closeReason(), "client_closed");
    std::lock_guard lk(m);
    ASSERT_EQ(outcomes.size(), 20u);
    for (auto& e : outcomes) EXPECT_FALSE(e);
}

INSTANTIATE_TEST_SUITE_P(WsAndWss, RelayTransport, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wss" : "ws"; });

TEST(WebSocketTransport, EverySendCompletesOnceAndInOrderWhenTheConnectionIsCancelled) {
    WebSocketTransport t("ws://127.0.0.1:9/never-resumed");
    std::promise<std::vector<int>> done;
    auto order = std::make_shared<std::vector<int>>();
    for (int i = 0; i < 3; ++i)
        t.send(Bytes{1}, [order, i, &done](std::exception_ptr e) {
            EXPECT_TRUE(e);
            order->push_back(i);
            if (order->size() == 3) done.set_value(*order);
        });
    t.cancel(true);
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), (std::vector<int>{0, 1, 2}));
    // After the end, a send and a receive fail at once.
    std::promise<bool> late;
    t.send(Bytes{2}, [&](std::exception_ptr e) { late.set_value(e != nullptr); });
    EXPECT_TRUE(late.get_future().get());
    EXPECT_FALSE(receiveOne(t).ok());
}

// The other side's close frame ends the connection as that close, within the closing bound,
// whatever the other side then does with the TCP connection: keeps it open, finishes it, or
// closes it before the answer gets there.
TEST(WebSocketTransport, AReceivedCloseEndsTheConnectionWithinTheBoundWhateverBecomesOfTCP) {
    struct Case {
        const char* name;
        void (HostileRelay::*close)(std::uint16_t);
    };
    for (const auto& c : {Case{"held open", &HostileRelay::closeAndHold}, Case{"finished", &HostileRelay::closeAndFinish},
                          Case{"closed at once", &HostileRelay::closeAndDrop}}) {
        HostileRelay relay;
        WebSocketTransportOptions o;
        o.closingHandshake = std::chrono::milliseconds(300);
        WebSocketTransport t(relay.url("/ws/agent"), o);
        t.resume();
        ASSERT_EQ(relay.accept(), "/ws/agent") << c.name;
        sendAndWait(t, minimalHello("k"));
        EXPECT_EQ(relay.read().msgType, MsgType::hello) << c.name;
        (relay.*c.close)(1000);
        EXPECT_FALSE(receiveOne(t, HostileRelay::ceiling).ok()) << c.name;
        EXPECT_EQ(t.closeCode(), 1000) << c.name;
        EXPECT_EQ(t.closeReason(), std::nullopt) << c.name;
    }
}

// A close that cannot even leave, behind a write that the other side never reads, still ends
// the connection within the bound.
TEST(WebSocketTransport, ACloseBehindAWriteTheOtherSideDoesNotReadEndsWithinTheBound) {
    HostileRelay relay;
    WebSocketTransportOptions o;
    o.closingHandshake = std::chrono::milliseconds(300);
    WebSocketTransport t(relay.url("/ws/agent"), o);
    t.resume();
    ASSERT_EQ(relay.accept(), "/ws/agent");
    // More than the socket buffers of both ends hold: the last writes stay pending.
    for (int i = 0; i < 16; ++i) t.send(frameOfSize(Frame::maxPayload), [](std::exception_ptr) {});
    t.close(4002, "client_closed");
    EXPECT_FALSE(receiveOne(t, HostileRelay::ceiling).ok());
    relay.untilDropped();
}

TEST(WebSocketTransport, TlsRefusesAnUntrustedChainAndAWrongHostName) {
    struct Case {
        const char* cert;
        const char* key;
        bool trustTestCA;
    };
    for (const auto& c : {Case{"server.pem", "server.key", false}, Case{"wrong-name.pem", "wrong-name.key", true}}) {
        auto o = serviceOptions(true);
        o.tlsCertificateChainFile = tlsFile(c.cert);
        o.tlsPrivateKeyFile = tlsFile(c.key);
        devservice::DevService svc(o);
        svc.start();
        WebSocketTransport t(svc.agentURL(), c.trustTestCA ? trustingTestCA() : WebSocketTransportOptions{});
        t.resume();
        auto r = receiveOne(t);
        EXPECT_FALSE(r.ok()) << c.cert;
        EXPECT_EQ(svc.tickets().onlineHosts().size(), 0u);
    }
}

TEST(WebSocketTransport, AnAddressThatIsNoWebSocketURLFailsTheReceive) {
    for (const char* url : {"http://127.0.0.1:1/ws/agent", "ws://", "wss://@host/x"}) {
        WebSocketTransport t(url);
        t.resume();
        EXPECT_FALSE(receiveOne(t).ok()) << url;
        EXPECT_EQ(t.closeCode(), 0);
    }
}

std::atomic<bool> completionRunning{false}, exitStarted{false};

// In a process of its own: a completion is still running, freeing TLS state as the last
// completion of a TLS transport does, when the process exits.
[[noreturn]] void exitWhileACompletionFreesTLSState() {
    std::vector<SSL_CTX*> contexts;
    for (int i = 0; i < 100; ++i) contexts.push_back(SSL_CTX_new(TLS_client_method()));
    WebSocketTransport t("ws://");
    t.receive([contexts](ReceiveResult) {
        completionRunning = true;
        completionRunning.notify_all();
        exitStarted.wait(false);
        const auto started = std::chrono::steady_clock::now();
        for (auto* c : contexts) SSL_CTX_free(c);
        // Outlasts the rest of the exit by far, unless the exit waits for it.
        while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(50)) {
        }
        static const char done[] = "completion finished\n";
        (void)!::write(1, done, sizeof done - 1);
    });
    t.resume();  // the address is refused: the completion runs on the transport's thread
    completionRunning.wait(false);
    std::atexit([] {
        exitStarted = true;
        exitStarted.notify_all();
    });
    std::exit(0);
}

// The exit waits for the transports' threads, so OpenSSL's exit cleanup never runs under a
// completion (it crashed one test run in several hundred, after the test had passed).
TEST(WebSocketTransportExit, TheProcessExitWaitsForRunningCompletions) {
    if (std::getenv("AIDRA_TRANSPORT_EXIT_CHILD")) exitWhileACompletionFreesTLSState();
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ChildProcess child({self, "--gtest_filter=WebSocketTransportExit.TheProcessExitWaitsForRunningCompletions"},
                       {"AIDRA_TRANSPORT_EXIT_CHILD=1"});
    EXPECT_EQ(child.wait(), 0) << child.output();
    EXPECT_NE(child.output().find("completion finished"), std::string::npos) << child.output();
}

}  // namespace
