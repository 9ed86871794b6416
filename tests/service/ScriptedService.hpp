#pragma once
// A loopback service that answers every request with the current script, and
// the real client (curl transport) pointed at it.
#include "console/service/APIClient.hpp"
#include "http/LoopbackHTTPServer.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

namespace aidra::testing {

inline const std::string kToken(20, 'T');

// A server answering every request with the current script.
struct Scripted {
    using Server = LoopbackHTTPServer;
    std::mutex mutex;
    Server::Reply reply = Server::respond(204);
    Server server{[this](const Server::Request&) {
        std::lock_guard lock(mutex);
        return reply;
    }};
    void answer(int status, std::string body = {}, Server::Headers headers = {}) {
        script(Server::respond(status, std::move(headers), std::move(body)));
    }
    void script(Server::Reply next) {
        std::lock_guard lock(mutex);
        reply = std::move(next);
    }
    Server::Request last() const { return server.requests().back(); }
    nlohmann::json lastBody() const { return nlohmann::json::parse(last().body); }
    APIClient client(std::optional<std::string> token = kToken,
                     std::shared_ptr<http::HTTPTransport> transport = std::make_shared<http::CurlHTTPTransport>()) {
        return APIClient(ServerEndpoint::parse(server.base()), std::move(transport), std::move(token),
                         "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)");
    }
};

}  // namespace aidra::testing
