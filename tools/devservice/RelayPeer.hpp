#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aidra::devservice {

using Message = std::shared_ptr<const std::vector<std::uint8_t>>;

// How one end's connection ended, as the relay saw it.
struct PeerEnd {
    bool closeFrame = false;  // false: the connection broke or was dropped without a close frame
    std::uint16_t code = 0;   // 0: the close frame carried no code
    std::string reason;
};

// One WebSocket end (host or console) as the relay drives it. Every call may come from any
// thread; the work runs on the connection's own strand, in call order.
class RelayPeer {
public:
    struct Events {
        std::function<void()> opened;
        std::function<void(Message)> binary;
        std::function<void(PeerEnd)> ended;
    };
    virtual ~RelayPeer() = default;
    // Must be set before the connection is accepted; called on the strand.
    Events events;
    virtual void send(Message m) = 0;
    // Queued behind the messages already sent. Code 0 sends a close frame without a code.
    virtual void close(std::uint16_t code, std::string reason) = 0;
    // Ends the TCP connection without a close frame: the other side sees 1006.
    virtual void drop() = 0;
};

}  // namespace aidra::devservice
