#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "core/dispatch/Executor.hpp"
#include "core/proto/MsgType.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

// The far end or the relay closed the connection with a close frame.
struct PeerClosed {
    CloseCode code = 0;
    std::optional<std::string> reason;
    friend bool operator==(const PeerClosed&, const PeerClosed&) = default;
};

// The connection failed without a close frame, or a write failed. `network` tells a failure
// of the network (the system's or the WebSocket library's error) from any other.
struct TransportFailure {
    std::string description;
    bool network = false;

    // Reads the transport's error once, here at the edge, so that nothing above sorts it.
    static TransportFailure of(const std::exception_ptr& error);
    friend bool operator==(const TransportFailure&, const TransportFailure&) = default;
};

// A message that is no valid frame.
struct MalformedFrame {
    ProtoError error;
    friend bool operator==(const MalformedFrame&, const MalformedFrame&) = default;
};

// A sealed frame while the channel has no keys.
struct SealedBeforeKeys {
    MsgType type = MsgType::ping;
    friend bool operator==(const SealedBeforeKeys&, const SealedBeforeKeys&) = default;
};

// A sealed frame that did not open: a replayed sequence or a failed authentication.
struct UnopenedFrame {
    MsgType type = MsgType::ping;
    ProtoError error;
    friend bool operator==(const UnopenedFrame&, const UnopenedFrame&) = default;
};

// The far end stopped reading: the bytes waiting to be written passed the hard cap.
struct SendQueueOverflow {
    std::int64_t queuedBytes = 0;
    friend bool operator==(const SendQueueOverflow&, const SendQueueOverflow&) = default;
};

// Nothing arrived for the channel's silence limit: the link is dead, whatever the transport
// believes.
struct LinkSilent {
    Duration silence{};
    friend bool operator==(const LinkSilent&, const LinkSilent&) = default;
};

// Why a channel's connection cannot go on, classified where it was seen.
using ChannelFault = std::variant<PeerClosed, TransportFailure, MalformedFrame, SealedBeforeKeys, UnopenedFrame,
                                  SendQueueOverflow, LinkSilent>;

}  // namespace aidra
