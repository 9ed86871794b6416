#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/proto/Bytes.hpp"

namespace aidra {

// One message received from the relay. A text message's content is not kept.
struct TunnelInbound {
    enum class Kind { binary, text, other };
    Kind kind = Kind::other;
    Bytes data;  // binary only

    static TunnelInbound binary(Bytes b) { return {Kind::binary, std::move(b)}; }
    static TunnelInbound text() { return {Kind::text, {}}; }
    static TunnelInbound other() { return {Kind::other, {}}; }
};

// The outcome of one receive: a message, or the error that ended the connection.
struct ReceiveResult {
    std::optional<TunnelInbound> message;
    std::exception_ptr error;

    bool ok() const { return message.has_value(); }
    static ReceiveResult success(TunnelInbound m) { return {std::move(m), nullptr}; }
    static ReceiveResult failure(std::exception_ptr e) { return {std::nullopt, std::move(e)}; }
};

// WebSocket close codes; 0 means that no code is known.
using CloseCode = int;

// The relay connection: whole binary messages in and out, closing with a code and reason.
// Completions of one transport arrive one at a time, in order, on a thread of its own
// (never the caller's, never under the caller's locks).
class TunnelTransport {
public:
    using SendCompletion = std::function<void(std::exception_ptr error)>;
    using ReceiveCompletion = std::function<void(ReceiveResult result)>;

    virtual ~TunnelTransport() = default;
    // Starts the opening handshake. Messages sent before the connection opens wait.
    virtual void resume() = 0;
    // One binary message; the completion runs exactly once, with none on success.
    virtual void send(Bytes data, SendCompletion completion) = 0;
    // The next single message; nothing is read ahead. The completion runs exactly once.
    virtual void receive(ReceiveCompletion completion) = 0;
    // Ends without a reason: abnormal drops the connection with no close frame (the other
    // end sees 1006); otherwise a close with 1001 "going away" follows the accepted sends.
    virtual void cancel(bool abnormal) = 0;
    // A close frame with `code` and, when given, the reason's UTF-8 bytes, sent after the
    // messages already accepted.
    virtual void close(CloseCode code, std::optional<std::string> reason) = 0;
    // The code and reason of the close frame the other end sent; 0 and none until then.
    virtual CloseCode closeCode() const = 0;
    virtual std::optional<std::string> closeReason() const = 0;
};

using TransportFactory = std::function<std::shared_ptr<TunnelTransport>(const std::string& url)>;

}  // namespace aidra
