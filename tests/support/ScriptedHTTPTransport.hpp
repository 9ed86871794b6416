/*
 * Stands in for the HTTP transport in tests. send() keys each request by method and path, logs it,
 * then takes the oldest one-shot handler for that key, or else the standing one. Scripting,
 * logging and lookup share one mutex, but the handler itself runs unlocked. Tests script routes
 * with on() and once(), build answers with json(), empty() and sessionCookie(), and read the log
 * through requests() and count().
 */
#pragma once
// Test support: an HTTPTransport that answers from a script and records every
// request (with the time a given clock reads when it arrives). Answers are found
// by "METHOD /path" (the address without scheme, host and port): first the queued
// ones, in order, then the route's standing handler; a request nobody scripted
// fails as if the service were unreachable.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/dispatch/Executor.hpp"
#include "core/http/HTTPTransport.hpp"

namespace aidra::testing {

class ScriptedHTTPTransport final : public http::HTTPTransport {
public:
    using Handler = std::function<http::HTTPResponse(const http::HTTPRequest&)>;

    struct Recorded {
        http::HTTPRequest request;
        std::string route;  // "POST /api/auth/login"
        TimePoint at;
        // Returns the first header whose name matches exactly, case included; any later header of
        // the same name is ignored.
        std::optional<std::string> header(std::string_view name) const {
            for (const auto& [n, v] : request.headers)
                if (n == name) return v;
            return std::nullopt;
        }
        // A request without a body parses as JSON null; a body that is not valid JSON makes parse
        // throw.
        nlohmann::json json() const { return nlohmann::json::parse(request.body.value_or("null")); }
    };

    // Without a clock, every record's time is a default-constructed TimePoint.
    explicit ScriptedHTTPTransport(std::function<TimePoint()> clock = {}) : clock_(std::move(clock)) {}

    // The standing answer of a route.
    void on(const std::string& route, Handler handler) {
        std::lock_guard lock(mutex_);
        // A second call for the same route replaces the earlier standing handler.
        handlers_[route] = std::move(handler);
    }
    void on(const std::string& route, http::HTTPResponse response) {
        on(route, [response](const http::HTTPRequest&) { return response; });
    }
    // One answer, used before the standing one.
    void once(const std::string& route, Handler handler) {
        std::lock_guard lock(mutex_);
        queued_[route].push_back(std::move(handler));
    }
    void once(const std::string& route, http::HTTPResponse response) {
        once(route, [response](const http::HTTPRequest&) { return response; });
    }
    // The route fails without an answer.
    static Handler unreachable() {
        return [](const http::HTTPRequest&) -> http::HTTPResponse {
            throw http::HTTPTransportError(http::HTTPTransportError::Kind::cannotConnect, "scripted");
        };
    }

    static http::HTTPResponse json(int status, const nlohmann::json& body, http::HeaderList headers = {}) {
        http::HTTPResponse r;
        r.status = status;
        r.body = body.dump();
        r.headers = std::move(headers);
        // Content-Type is appended after any given headers, so it always comes last in the list.
        r.headers.emplace_back("Content-Type", "application/json");
        return r;
    }
    static http::HTTPResponse empty(int status) {
        http::HTTPResponse r;
        r.status = status;
        return r;
    }
    static http::HeaderList sessionCookie(const std::string& token) {
        return {{"Set-Cookie", "aidra_session=" + token + "; Path=/; HttpOnly"}};
    }

    http::HTTPResponse send(const http::HTTPRequest& request, std::stop_token = {}) override {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            const std::string route = request.method + " " + pathOf(request.url);
            // The request is recorded before any lookup, so an unscripted request that throws
            // still shows up in the log.
            recorded_.push_back({request, route, clock_ ? clock_() : TimePoint{}});
            if (auto q = queued_.find(route); q != queued_.end() && !q->second.empty()) {
                handler = std::move(q->second.front());
                // Queued answers are used first in, first out, and each is used only once; the
                // standing handler is copied and stays for later requests.
                q->second.erase(q->second.begin());
            } else if (auto h = handlers_.find(route); h != handlers_.end()) {
                handler = h->second;
            }
        }
        // The handler runs after the lock is released, so a handler can script further answers or
        // read the log without deadlocking on the non-recursive mutex.
        if (!handler) throw http::HTTPTransportError(http::HTTPTransportError::Kind::cannotConnect, "unscripted");
        return handler(request);
    }

    std::vector<Recorded> requests() const {
        std::lock_guard lock(mutex_);
        return recorded_;
    }
    std::vector<Recorded> requests(const std::string& route) const {
        std::vector<Recorded> out;
        // Filters a copy taken under the lock, so the filtering itself holds no lock.
        for (auto& r : requests())
            if (r.route == route) out.push_back(r);
        return out;
    }
    std::size_t count(const std::string& route) const { return requests(route).size(); }
    std::size_t count() const { return requests().size(); }

    static std::string pathOf(const std::string& url) {
        const auto scheme = url.find("://");
        const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        return slash == std::string::npos ? "/" : url.substr(slash);
    }

private:
    std::function<TimePoint()> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::vector<Handler>> queued_;
    std::vector<Recorded> recorded_;
};

}  // namespace aidra::testing
