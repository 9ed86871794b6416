/*
 * Declares the host tunnel's own error as an exception with a kind and an immutable French
 * description. Private construction routes every instance through static factories, which fill
 * only the fields of their kind. The other fields keep their defaults: the hello message type, an
 * empty state, code 0 and no reason. Equality compares kind and data but not the description,
 * which the data determines.
 */
#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/proto/MsgType.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

// Why the host tunnel ended a connection. The descriptions are fixed French texts.
class TunnelError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        unexpected,
        closed,
        textMessageReceived,
        peerKeyInvalid,
        notEstablished,
        consentPending,
        sendQueueOverflow,  // the relay stopped reading: too many bytes waited to be written
    };

    static TunnelError unexpected(MsgType type, std::string state);
    static TunnelError closed(CloseCode code, std::optional<std::string> reason);
    static TunnelError textMessageReceived() { return TunnelError(Kind::textMessageReceived); }
    static TunnelError peerKeyInvalid() { return TunnelError(Kind::peerKeyInvalid); }
    static TunnelError notEstablished() { return TunnelError(Kind::notEstablished); }
    static TunnelError consentPending() { return TunnelError(Kind::consentPending); }
    static TunnelError sendQueueOverflow(std::int64_t queuedBytes);

    Kind kind() const noexcept { return kind_; }
    // The four accessors below hold data only for the kind named beside each; for any other kind
    // they return the defaults.
    MsgType msgType() const noexcept { return type_; }       // unexpected
    const std::string& state() const noexcept { return state_; }  // unexpected
    CloseCode code() const noexcept { return code_; }        // closed
    const std::optional<std::string>& reason() const noexcept { return reason_; }  // closed

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The description is left out of equality, because equal data yields the same text.
    friend bool operator==(const TunnelError& a, const TunnelError& b) {
        return a.kind_ == b.kind_ && a.type_ == b.type_ && a.state_ == b.state_ && a.code_ == b.code_ &&
               a.reason_ == b.reason_;
    }

private:
    // Private, so callers cannot build an unexpected, closed or overflow error without the data
    // its description needs.
    explicit TunnelError(Kind kind);

    Kind kind_;
    MsgType type_ = MsgType::hello;
    std::string state_;
    CloseCode code_ = 0;
    std::optional<std::string> reason_;
    std::string description_;
};

}  // namespace aidra
