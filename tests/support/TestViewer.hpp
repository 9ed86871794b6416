#pragma once
// Test support: the console's side of a session, built from the wire core only: a key pair,
// a ticket from the relay's ticket book, the relay's peer announcement, sealing and opening.
#include <stdexcept>

#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/proto/Base64URL.hpp"
#include "support/RelayHarness.hpp"

namespace aidra::testing {

class TestViewer {
public:
    TestViewer(devservice::DevService& svc, const TransportFactory& factory, const std::string& hostSessionID,
               const std::string& operatorName = "Claire Technicienne")
        : TestViewer(svc, factory, hostSessionID, devservice::ViewerTicketRequest{.operatorName = operatorName}) {}
    // The ticket asks what `request` says (forced, reason, provider); its key is the viewer's own.
    TestViewer(devservice::DevService& svc, const TransportFactory& factory, const std::string& hostSessionID,
               devservice::ViewerTicketRequest request) {
        if (request.operatorName.empty()) request.operatorName = "Claire Technicienne";
        request.viewerPubkey = keys_.publicKeyBase64URL();
        auto ticket = svc.tickets().issue({.sessionID = hostSessionID}, std::move(request));
        if (!ticket) throw std::runtime_error("no ticket for the host");
        transport = factory(svc.viewerURL(ticket->ticket));
        transport->resume();
        auto peer = receiveFrame(*transport);
        if (peer.msgType != MsgType::peer) throw std::runtime_error("no peer announcement");
        announcement = ProtoJSON::parse(peer.payload);
        sessionID = announcement.at("session_id").get<std::string>();
        if (sessionID != ticket->sessionID || announcement.at("pubkey") != ticket->hostPubkey)
            throw std::runtime_error("the announcement differs from the grant");
        auto hostKey = Base64URL::decode(ticket->hostPubkey);
        if (!hostKey) throw std::runtime_error("unreadable host key");
        session = SessionKeys::deriveForSession(keys_, *hostKey, sessionID);
    }

    std::string words() const { return session->fingerprint(); }

    void sendSealed(MsgType type, ByteView plaintext) {
        sendAndWait(*transport, session->sealFrame(type, 0, Direction::viewerToAgent, plaintext).encoded());
    }
    // The next frame; sealed ones come back opened.
    Frame next() {
        auto f = receiveFrame(*transport);
        if (isSealed(f.msgType)) f.payload = session->openFrame(f, Direction::agentToViewer);
        return f;
    }

    std::shared_ptr<TunnelTransport> transport;
    nlohmann::json announcement;
    std::string sessionID;
    std::shared_ptr<SessionKeys> session;

private:
    Keypair keys_;
};

}  // namespace aidra::testing
