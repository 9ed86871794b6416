#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/transport/TunnelTransport.hpp"

namespace aidra {

struct WebSocketTransportOptions {
    // Test-only: one more CA certificate file (PEM) trusted besides the system store.
    std::optional<std::string> extraCAFile;
    // How long a close frame, sent or received, may wait for the connection to end: a side
    // that neither answers it nor lets the connection go is dropped after this.
    std::chrono::milliseconds closingHandshake{5000};
};

// TunnelTransport over Boost.Beast, for "ws://" and "wss://" addresses. TLS checks the
// certificate chain against the system CA store and the certificate against the host name.
// One object per connection attempt; it is never reopened.
class WebSocketTransport final : public TunnelTransport {
public:
    // One frame header plus the largest frame payload.
    static constexpr std::size_t maximumMessageSize = 4'194'312;

    // The address is used as given (path and ticket included). An address that is not a
    // ws or wss URL makes the connection fail once resumed.
    explicit WebSocketTransport(const std::string& url, WebSocketTransportOptions options = {});
    ~WebSocketTransport() override;

    static TransportFactory factory(WebSocketTransportOptions options = {});

    void resume() override;
    void send(Bytes data, SendCompletion completion) override;
    void receive(ReceiveCompletion completion) override;
    void cancel(bool abnormal) override;
    void close(CloseCode code, std::optional<std::string> reason) override;
    CloseCode closeCode() const override;
    std::optional<std::string> closeReason() const override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Why a transport failed without a network error of its own (bad address, use after close).
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace aidra
