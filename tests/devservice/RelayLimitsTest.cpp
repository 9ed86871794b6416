// What a hostile or silent end may cost the relay: bounded hellos, bounded queues, deadlines.
#include <gtest/gtest.h>

#include "support/RelayHarness.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

Bytes helloFrame(const std::string& json) { return Frame{MsgType::hello, 0, bytesOf(json)}.encoded(); }

// The relay's account of how each end ended. The observer holds the state, not this object:
// a relay thread may still report an end while the test unwinds.
class Ends {
public:
    explicit Ends(devservice::Relay& relay) {
        relay.setEndObserver([s = state_](const std::string&, bool host, const devservice::PeerEnd& end) {
            s->waiter.update([&] { s->consoleDropped |= !host && !end.closeFrame; });
        });
    }
    bool consoleDropped() {
        return state_->waiter.until([s = state_] { return s->consoleDropped; });
    }

private:
    struct State {
        Waiter waiter;
        bool consoleDropped = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(RelayLimits, AHelloTooLargeOrNestedTooDeepIsRefusedAndTheRelayCarriesOn) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    auto factory = WebSocketTransport::factory();
    const std::string key = R"("pubkey":"k")";
    const std::vector<std::pair<const char*, std::string>> hellos{
        // 200 KB nested 100,000 deep: copying the parsed document recursed until the relay crashed.
        {"100,000 deep", "{" + key + R"(,"displays":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"},
        {"deeper than 16", "{" + key + R"(,"host":)" + std::string(16, '[') + std::string(16, ']') + "}"},
        {"larger than 64 KiB", "{" + key + R"(,"displays":[")" + std::string(64 * 1024, 'a') + R"("]})"},
    };
    for (const auto& [name, json] : hellos) {
        auto host = factory(svc.agentURL());
        host->resume();
        sendAndWait(*host, helloFrame(json));
        EXPECT_FALSE(receiveOne(*host).ok()) << name;
        EXPECT_EQ(host->closeCode(), 4400) << name;
        EXPECT_EQ(host->closeReason(), "protocol_error") << name;
    }
    EXPECT_EQ(svc.tickets().onlineHosts().size(), 0u);

    // Sixteen levels still pass, and the console is sent what the hello forwards, nothing more.
    auto host = factory(svc.agentURL());
    host->resume();
    sendAndWait(*host, helloFrame("{" + key + R"(,"displays":[{"id":1,"deep":)" + std::string(13, '[') + std::string(13, ']') +
                                  R"(}],"host":{"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Poste"},"extra":[1,2,3]})"));
    devservice::HostQuery ofThisHost;
    ofThisHost.sessionID = ProtoJSON::parse(receiveFrame(*host).payload).at("session_id").get<std::string>();
    devservice::ViewerTicketRequest console;
    console.viewerPubkey = "v";
    auto ticket = svc.tickets().issue(ofThisHost, console);
    ASSERT_TRUE(ticket);
    auto viewer = factory(svc.viewerURL(ticket->ticket));
    viewer->resume();
    auto peer = nlohmann::json::parse(stringOf(receiveFrame(*viewer).payload));
    EXPECT_EQ(peer.at("displays").dump(), R"([{"deep":)" + std::string(13, '[') + std::string(13, ']') + R"(,"id":1}])");
    EXPECT_EQ(peer.at("host").at("name"), "Poste");
    EXPECT_FALSE(peer.contains("extra"));
    EXPECT_EQ(svc.tickets().findHost(ofThisHost)->hostID, "aaaaaaaa-0000-4000-8000-000000000001");
}

TEST(RelayLimits, AnEndThatDoesNotReadIsDroppedOnceItsQueueIsFull) {
    auto o = serviceOptions(false);
    o.maxQueuedBytesPerPeer = 1024 * 1024;
    devservice::DevService svc(o);
    svc.start();
    Ends ends(svc.relay());
    auto p = pairThroughRelay(svc, WebSocketTransport::factory());
    // The console reads nothing more; the host sends far more than the socket buffers and the
    // queue can hold (the relay only reads frame headers, so the payload is left unsealed).
    const Bytes frame = Frame{MsgType::video, 0, Bytes(256 * 1024, 0x5A)}.encoded();
    for (int i = 0; i < 160; ++i) p.host->send(frame, [](std::exception_ptr) {});
    EXPECT_TRUE(ends.consoleDropped());
    EXPECT_FALSE(receiveOne(*p.host).ok());  // the host's connection is dropped with it
    EXPECT_EQ(p.host->closeCode(), 0);
}

TEST(RelayLimits, AHostWithoutHelloAndAnEndThatFallsSilentAreDropped) {
    auto o = serviceOptions(false);
    o.helloTimeout = std::chrono::milliseconds(200);
    o.idleTimeout = std::chrono::milliseconds(1000);
    devservice::DevService svc(o);
    svc.start();
    Ends ends(svc.relay());
    auto factory = WebSocketTransport::factory();

    auto mute = factory(svc.agentURL());
    mute->resume();
    EXPECT_FALSE(receiveOne(*mute).ok());
    EXPECT_EQ(mute->closeCode(), 0);

    // A paired console that never sends anything is dropped after the idle time, and its host
    // with it.
    auto p = pairThroughRelay(svc, factory);
    EXPECT_TRUE(ends.consoleDropped());
    EXPECT_FALSE(receiveOne(*p.host).ok());
    EXPECT_FALSE(receiveOne(*p.viewer).ok());
}

}  // namespace
