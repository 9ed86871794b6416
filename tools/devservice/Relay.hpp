#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "devservice/RelayPeer.hpp"
#include "devservice/TicketBook.hpp"

namespace aidra::devservice {

// The relay of the development service: hosts on "/ws/agent", consoles on
// "/ws/viewer/" + ticket. It answers a host's hello with the session announcement, pairs a
// console holding a ticket with its host, sends both the peer announcement, forwards their
// frames unchanged and passes close codes and reasons from one end to the other.
class Relay {
public:
    static constexpr const char* kAgentPath = "/ws/agent";
    static constexpr const char* kViewerPrefix = "/ws/viewer/";
    static constexpr int kCodeLifetime = 600;
    // A hello larger or nested deeper than this is refused as a protocol error.
    static constexpr std::size_t kMaxHelloBytes = 64 * 1024;
    static constexpr std::size_t kMaxHelloDepth = 16;

    explicit Relay(TicketBook& tickets) : tickets_(tickets) {}

    // Whether an upgrade request for `target` is accepted. A viewer's ticket is redeemed
    // here, so a refused one is answered in HTTP and never becomes a WebSocket.
    struct Admission {
        enum Kind { agent, viewer, refused } kind = refused;
        RedeemedTicket ticket;
        int status = 404;  // HTTP status of a refusal
        std::string error;
    };
    Admission admit(std::string_view target);

    void attachAgent(const std::shared_ptr<RelayPeer>& peer);
    void attachViewer(const std::shared_ptr<RelayPeer>& peer, RedeemedTicket ticket);

    // For tests and trials: where session codes come from (six random digits by default),
    // and who hears how each end's connection ended.
    void setCodeSource(std::function<std::string()> codes);
    using EndObserver = std::function<void(const std::string& sessionID, bool host, const PeerEnd& end)>;
    void setEndObserver(EndObserver observer);

    // For tests and trials: end a host's connection as the service would.
    bool closeHost(const std::string& sessionID, std::uint16_t code, const std::string& reason);
    bool dropHost(const std::string& sessionID);
    std::size_t sessionCount() const;

private:
    // Each end's connection holds its session through its event handlers; the session refers
    // to the ends weakly, so that no cycle outlives the connections.
    struct Session {
        std::string id;
        std::weak_ptr<RelayPeer> host, viewer;
        RedeemedTicket ticket;
        bool ended = false;
    };
    void onHostMessage(const std::shared_ptr<RelayPeer>& peer, const std::shared_ptr<Session>& pending, Message m);
    void onViewerOpened(const std::shared_ptr<Session>& s);
    void onEnd(const std::shared_ptr<Session>& s, bool fromHost, const PeerEnd& end);
    std::shared_ptr<Session> find(const std::string& sessionID) const;
    // The host connection of a session, or none.
    std::shared_ptr<RelayPeer> hostOf(const std::string& sessionID) const;

    TicketBook& tickets_;
    mutable std::mutex mutex_;
    std::function<std::string()> codes_;
    EndObserver endObserver_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace aidra::devservice
