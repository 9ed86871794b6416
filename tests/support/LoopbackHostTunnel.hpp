#pragma once
// A host tunnel to a relay on this machine, as the benchmarks run it: a fresh key pair at
// each hello, the real WebSocket transport, its own serial queues.
#include <string>

#include "core/crypto/Keypair.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "core/tunnel/AidraTunnel.hpp"

namespace aidra::testing {

inline AidraTunnel::HelloPair freshHello() {
    Keypair k;
    HelloPayload h;
    h.agentVersion = "0.1.0";
    h.pubkey = k.publicKeyBase64URL();
    return {h, k};
}

inline AidraTunnel::Configuration loopbackHostTunnel(std::string agentURL) {
    AidraTunnel::Configuration c;
    c.url = std::move(agentURL);
    c.makeHello = freshHello;
    c.makeTransport = WebSocketTransport::factory();
    c.executor = SerialQueue::make(tunnelQueueLabel("keepalive"));
    c.callbackExecutor = SerialQueue::make(tunnelQueueLabel("cb"));
    return c;
}

}  // namespace aidra::testing
