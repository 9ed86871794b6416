#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devservice/Http.hpp"
#include "devservice/Relay.hpp"
#include "devservice/TicketBook.hpp"

namespace aidra::devservice {

struct DevServiceOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8787;  // 0: any free port (tests)
    int threads = 4;
    // Largest WebSocket message read from either end: one frame header plus the largest payload.
    std::size_t maxMessageBytes = 4194312;
    // Bytes waiting to be written to one end (an end that does not read); past them its
    // connection is dropped, and the other end's with it.
    std::size_t maxQueuedBytesPerPeer = 16 * 1024 * 1024;
    // A host's hello must come this soon after its WebSocket opens, and an end that sends
    // nothing for idleTimeout is dropped (hosts and consoles ping every 15 seconds).
    std::chrono::milliseconds helloTimeout{10'000};
    std::chrono::milliseconds idleTimeout{60'000};
    // Serve TLS (https and wss) with this certificate chain and key, both PEM files.
    std::optional<std::string> tlsCertificateChainFile;
    std::optional<std::string> tlsPrivateKeyFile;
};

// The development service on one address and port: HTTP routes and the relay's WebSocket
// paths. Each instance runs the route modules' installers when it is made, so tests can
// start several on free ports.
class DevService {
public:
    explicit DevService(DevServiceOptions options = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Binds, starts serving and returns the port. Throws when the address cannot be bound.
    std::uint16_t start();
    void stop();
    std::uint16_t port() const;
    bool tls() const;
    // "http://127.0.0.1:<port>" (or https) and "ws://127.0.0.1:<port>" (or wss).
    std::string baseURL() const;
    std::string relayURL() const;
    std::string agentURL() const { return relayURL() + Relay::kAgentPath; }
    std::string viewerURL(const std::string& ticket) const { return relayURL() + Relay::kViewerPrefix + ticket; }

    Router& router();
    TicketBook& tickets();
    Relay& relay();
    const DevServiceOptions& options() const;

    struct Impl;  // public so that the server's connection classes can name it

private:
    std::unique_ptr<Impl> impl_;
};

// A route module (api*.cpp, enrolment*.cpp) declares one static DevServiceModule; every
// DevService made afterwards calls `install` once, before it serves. Per-service state
// belongs in what `install` captures, not in globals.
struct DevServiceModule {
    DevServiceModule(const char* name, std::function<void(DevService&)> install);
};

}  // namespace aidra::devservice
