#pragma once
// Test support: the development service in-process, on a free port, over ws or wss, and
// raw transports paired through its relay.
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/proto/Frame.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "devservice/DevService.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

inline std::string tlsFile(const std::string& name) { return std::string(AIDRA_SOURCE_DIR) + "/tests/support/tls/" + name; }

inline devservice::DevServiceOptions serviceOptions(bool tls) {
    devservice::DevServiceOptions o;
    o.port = 0;
    o.threads = 2;
    if (tls) {
        o.tlsCertificateChainFile = tlsFile("server.pem");
        o.tlsPrivateKeyFile = tlsFile("server.key");
    }
    return o;
}

inline WebSocketTransportOptions trustingTestCA() { return {tlsFile("ca.pem")}; }

// Waits for one receive, with a deadline instead of a sleep.
inline ReceiveResult receiveOne(TunnelTransport& t, std::chrono::milliseconds within = kWait) {
    auto p = std::make_shared<std::promise<ReceiveResult>>();
    auto f = p->get_future();
    t.receive([p](ReceiveResult r) { p->set_value(std::move(r)); });
    if (f.wait_for(within) != std::future_status::ready) throw std::runtime_error("no message in time");
    return f.get();
}

inline Frame receiveFrame(TunnelTransport& t) {
    auto r = receiveOne(t);
    if (!r.ok()) std::rethrow_exception(r.error);
    if (r.message->kind != TunnelInbound::Kind::binary) throw std::runtime_error("not a binary message");
    return Frame::decode(r.message->data);
}

inline void sendAndWait(TunnelTransport& t, Bytes data) {
    auto p = std::make_shared<std::promise<std::exception_ptr>>();
    auto f = p->get_future();
    t.send(std::move(data), [p](std::exception_ptr e) { p->set_value(e); });
    if (f.wait_for(kWait) != std::future_status::ready) throw std::runtime_error("send not completed");
    if (auto e = f.get()) std::rethrow_exception(e);
}

// A hello with only what the relay reads: the host's key.
inline Bytes minimalHello(const std::string& pubkey) {
    nlohmann::json j{{"v", 1}, {"platform", "macos"}, {"pubkey", pubkey}, {"displays", nlohmann::json::array()},
                     {"agent_version", "0.1.0"}};
    return Frame{MsgType::hello, 0, bytesOf(j.dump())}.encoded();
}

// Two raw transports joined by the relay: `host` on the agent path (hello sent, session and
// peer frames read), `viewer` on a ticket (peer frame read).
struct PairedTransports {
    std::shared_ptr<TunnelTransport> host, viewer;
    std::string sessionID;
};

inline PairedTransports pairThroughRelay(devservice::DevService& svc, const TransportFactory& factory,
                                         const std::string& hostKey = "host-key", const std::string& viewerKey = "viewer-key") {
    PairedTransports p;
    p.host = factory(svc.agentURL());
    p.host->resume();
    sendAndWait(*p.host, minimalHello(hostKey));
    auto session = receiveFrame(*p.host);
    if (session.msgType != MsgType::session) throw std::runtime_error("no session frame");
    p.sessionID = ProtoJSON::parse(session.payload).at("session_id").get<std::string>();
    auto ticket = svc.tickets().issue({.sessionID = p.sessionID}, {.viewerPubkey = viewerKey, .operatorName = "Technicien"});
    if (!ticket) throw std::runtime_error("no ticket");
    p.viewer = factory(svc.viewerURL(ticket->ticket));
    p.viewer->resume();
    if (receiveFrame(*p.viewer).msgType != MsgType::peer) throw std::runtime_error("viewer: no peer frame");
    if (receiveFrame(*p.host).msgType != MsgType::peer) throw std::runtime_error("host: no peer frame");
    return p;
}

}  // namespace aidra::testing
