#pragma once
// For the relay benchmarks: a host tunnel paired with a test viewer through the development
// service's relay, and the viewer's side of the frame path.
#include <optional>
#include <stdexcept>
#include <string>

#include "core/proto/BE.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/LoopbackHostTunnel.hpp"
#include "support/TestViewer.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

// A host tunnel paired with a test viewer through the relay; sending starts only once the
// tunnel has derived its keys (the relay announces the peer to both ends independently).
class SealedPair {
public:
    explicit SealedPair(devservice::DevService& svc) {
        tunnel = AidraTunnel::make(loopbackHostTunnel(svc.agentURL()));
        AidraTunnel::Callbacks cb;
        // The callbacks hold the shared state, never this object: one may still run after it is gone.
        cb.onSession = [s = seen_](const SessionPayload& p) { s->waiter.update([&] { s->sessionID = p.sessionID; }); };
        cb.onPeer = [s = seen_](const PeerPayload&, const std::string&) { s->waiter.update([&] { s->paired = true; }); };
        cb.onSecureFrame = [s = seen_](MsgType, std::uint8_t, ByteView) { s->waiter.update([&] { ++s->received; }); };
        tunnel->setCallbacks(cb);
        tunnel->connect();
        if (!seen_->waiter.until([&] { return seen_->sessionID.has_value(); })) throw std::runtime_error("no session from the relay");
        viewer.emplace(svc, WebSocketTransport::factory(), *seen_->sessionID);
        if (!seen_->waiter.until([&] { return seen_->paired; })) throw std::runtime_error("the tunnel never heard of its viewer");
        tunnel->grantConsent();
    }
    ~SealedPair() {
        tunnel->setCallbacks({});
        tunnel->stop();
    }

    // Waits until `expected` sealed frames have reached the tunnel.
    bool waitForReceived(long expected) {
        return seen_->waiter.until([&] { return seen_->received >= expected; });
    }

    std::shared_ptr<AidraTunnel> tunnel;
    std::optional<TestViewer> viewer;

private:
    struct Seen {
        Waiter waiter;
        std::optional<std::string> sessionID;
        bool paired = false;
        long received = 0;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

// The viewer's side of the frame path: the sealed frame opened straight from the received
// message (the test viewer's next() decodes a copy of it first).
inline Bytes receiveOpened(TestViewer& viewer) {
    auto r = receiveOne(*viewer.transport);
    if (!r.ok()) std::rethrow_exception(r.error);
    const ByteView m = r.message->data;
    const auto type = m.size() >= Frame::headerLength ? msgTypeFromRaw(m[0]) : std::nullopt;
    if (!type || !isSealed(*type) || BE::readU32(r.message->data, 4) != m.size() - Frame::headerLength)
        throw std::runtime_error("not a sealed frame");
    const auto header = Frame::header(*type, m[1], m.size() - Frame::headerLength);
    return viewer.session->open(Direction::agentToViewer, header, m.subspan(Frame::headerLength));
}

}  // namespace aidra::testing
