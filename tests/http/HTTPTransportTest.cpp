/*
 * The tests run CurlHTTPTransport against loopback servers that count and record what they
 * receive. Redirects come back as answers and their targets are never contacted. No cookie or
 * cache state is kept between calls. Only the caller's headers are sent, and error statuses are
 * answers, not failures. Connect, stall, dropped, oversized, cancelled and malformed requests each
 * throw an HTTPTransportError with a matching kind. Environment proxies are bypassed for loopback,
 * and one transport serves parallel threads.
 */
#include "core/http/HTTPTransport.hpp"
#include "http/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stop_token>

using aidra::http::CurlHTTPTransport;
using aidra::http::HTTPRequest;
using aidra::http::HTTPTransportError;
using aidra::testing::LoopbackHTTPServer;
using Clock = std::chrono::steady_clock;

namespace {

HTTPRequest get(const std::string& url) {
    HTTPRequest r;
    r.url = url;
    return r;
}

// Returns the kind of the thrown error. A send that returns normally records a failure and yields
// `other`.
HTTPTransportError::Kind failureKind(CurlHTTPTransport& t, const HTTPRequest& r, std::stop_token stop = {}) {
    try {
        t.send(r, stop);
    } catch (const HTTPTransportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no failure";
    return HTTPTransportError::Kind::other;
}

// A port on which nothing listens.
unsigned short closedPort() {
    // Binding port 0 gets a free port from the system. The acceptor closes when the function
    // returns, so nothing is listening on that port.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

}  // namespace

TEST(HTTPTransport, RedirectIsReturnedAndItsTargetNeverContacted) {
    LoopbackHTTPServer target([](const auto&) { return LoopbackHTTPServer::respond(200, {}, "target"); });
    // Each status gets a fresh origin, so a count of 1 means exactly one request was made and none
    // was repeated.
    for (int status : {301, 302, 303, 307, 308}) {
        LoopbackHTTPServer origin([&](const auto&) {
            return LoopbackHTTPServer::respond(status, {{"Location", target.base() + "/elsewhere"}}, "moved");
        });
        CurlHTTPTransport transport;
        const auto response = transport.send(get(origin.base() + "/api/me"));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "moved");
        EXPECT_EQ(response.header("location"), target.base() + "/elsewhere");
        EXPECT_EQ(origin.count(), 1u);
    }
    EXPECT_EQ(target.count(), 0u);
}

TEST(HTTPTransport, SetCookieIsNeverSentBackAndNothingIsCached) {
    LoopbackHTTPServer server([](const auto&) {
        return LoopbackHTTPServer::respond(200, {{"Set-Cookie", "aidra_session=abcdefghijklmnopqrst; Path=/"},
                                                 {"Cache-Control", "max-age=3600"}},
                                           "{}");
    });
    CurlHTTPTransport transport;
    auto first = transport.send(get(server.base() + "/api/hosts"));
    EXPECT_EQ(first.headerValues("set-cookie").size(), 1u);
    auto withOwnCookie = get(server.base() + "/api/hosts");
    withOwnCookie.headers = {{"Cookie", "aidra_session=own"}};
    transport.send(withOwnCookie);
    transport.send(get(server.base() + "/api/hosts"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // The cookie the server set is not replayed on later calls.
    EXPECT_FALSE(seen[0].header("Cookie"));
    // A Cookie header the caller sets itself is sent unchanged.
    EXPECT_EQ(seen[1].header("Cookie"), "aidra_session=own");
    EXPECT_FALSE(seen[2].header("Cookie"));
}

TEST(HTTPTransport, SendsOnlyTheCallersHeadersAndContentTypeOnlyWithABody) {
    LoopbackHTTPServer server([](const auto&) { return LoopbackHTTPServer::respond(204); });
    CurlHTTPTransport transport;
    struct Case {
        std::string method;
        std::optional<std::string> body;
        bool contentType;
    };
    const Case cases[] = {
        {"GET", std::nullopt, false}, {"POST", std::nullopt, false}, {"PUT", std::nullopt, false},
        {"PATCH", std::nullopt, false}, {"DELETE", std::nullopt, false}, {"POST", "{}", true},
        {"PATCH", R"({"a":1})", true},  {"PUT", "{}", true},
    };
    for (const auto& c : cases) {
        HTTPRequest r = get(server.base() + "/x");
        r.method = c.method;
        r.body = c.body;
        r.headers = {{"User-Agent", "UA"}};
        // A Content-Type is added only when there is a body, so the check below shows the
        // transport adds none of its own.
        if (c.body) r.headers.emplace_back("Content-Type", "application/json");
        EXPECT_EQ(transport.send(r).status, 204) << c.method;
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body.value_or(""));
        EXPECT_EQ(seen.header("Content-Type").has_value(), c.contentType) << c.method;
        // No Accept or Expect header is added by the transport.
        EXPECT_FALSE(seen.header("Accept")) << c.method;
        EXPECT_FALSE(seen.header("Expect")) << c.method;
        EXPECT_EQ(seen.header("User-Agent"), "UA");
    }
}

TEST(HTTPTransport, ErrorStatusesAreAnswersNotFailures) {
    LoopbackHTTPServer server([](const LoopbackHTTPServer::Request& r) {
        // The handler reads the status from the path: "/404" answers 404.
        return LoopbackHTTPServer::respond(std::stoi(r.target.substr(1)), {}, R"({"error":"x"})");
    });
    CurlHTTPTransport transport;
    for (int status : {400, 401, 404, 429, 500, 503}) {
        const auto response = transport.send(get(server.base() + "/" + std::to_string(status)));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, R"({"error":"x"})");
    }
}

TEST(HTTPTransport, ClosedPortFailsFast) {
    CurlHTTPTransport transport;
    const auto start = Clock::now();
    EXPECT_EQ(failureKind(transport, get("http://127.0.0.1:" + std::to_string(closedPort()) + "/")),
              HTTPTransportError::Kind::cannotConnect);
    // A refused connection must fail within 2 seconds instead of waiting for a timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(HTTPTransport, StalledServerFailsAfterTheIdleTimeout) {
    LoopbackHTTPServer server([](const auto&) { return LoopbackHTTPServer::stall(); });
    // The idle timeout is 300 ms, so the stalled call must fail after at least 300 ms but within 3
    // s.
    CurlHTTPTransport transport({.idleTimeout = std::chrono::milliseconds(300), .caFile = std::nullopt});
    const auto start = Clock::now();
    EXPECT_EQ(failureKind(transport, get(server.base() + "/")), HTTPTransportError::Kind::timedOut);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST(HTTPTransport, DroppedConnectionAndOversizedBodyFail) {
    LoopbackHTTPServer dropping([](const auto&) { return LoopbackHTTPServer::drop(); });
    LoopbackHTTPServer big([](const auto&) { return LoopbackHTTPServer::respond(200, {}, std::string(5000, 'x')); });
    CurlHTTPTransport transport;
    // A connection dropped without a response maps to badServerResponse.
    EXPECT_EQ(failureKind(transport, get(dropping.base() + "/")), HTTPTransportError::Kind::badServerResponse);
    auto r = get(big.base() + "/");
    // The 5000-byte body exceeds the 4096-byte limit, so the call fails as tooLarge.
    r.maxResponseBytes = 4096;
    EXPECT_EQ(failureKind(transport, r), HTTPTransportError::Kind::tooLarge);
}

TEST(HTTPTransport, StopTokenCancelsAPendingCall) {
    std::stop_source source;
    LoopbackHTTPServer server([&](const auto&) {
        // Stop is requested from the server's side once the request has arrived; the stall keeps
        // the call pending until the token ends it.
        source.request_stop();
        return LoopbackHTTPServer::stall();
    });
    CurlHTTPTransport transport;
    EXPECT_EQ(failureKind(transport, get(server.base() + "/"), source.get_token()), HTTPTransportError::Kind::cancelled);
}

TEST(HTTPTransport, RefusesWhatItCannotSendWithoutSendingIt) {
    LoopbackHTTPServer server([](const auto&) { return LoopbackHTTPServer::respond(200); });
    CurlHTTPTransport transport;
    auto badMethod = get(server.base() + "/");
    badMethod.method = "TRACE";
    auto injected = get(server.base() + "/");
    injected.headers = {{"X-A", "1\r\nCookie: a=b"}};
    // A TRACE method, a header value with CR LF in it, an ftp URL and an unparsable URL are all
    // refused as invalidRequest.
    for (const auto& r : {badMethod, injected, get("ftp://127.0.0.1/"), get("not an address")})
        EXPECT_EQ(failureKind(transport, r), HTTPTransportError::Kind::invalidRequest) << r.url;
    // A server count of 0 shows that none of them reached the network.
    EXPECT_EQ(server.count(), 0u);
}

TEST(HTTPTransport, ProxyFromTheEnvironmentDoesNotApplyToLoopback) {
    LoopbackHTTPServer server([](const auto&) { return LoopbackHTTPServer::respond(200, {}, "direct"); });
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort());
    const char* names[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    // Every proxy variable points at a closed port and no_proxy is removed, so only a direct
    // connection can return "direct".
    for (const char* n : names) setenv(n, nowhere.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    CurlHTTPTransport transport;
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const auto response = transport.send(get("http://" + host + ":" + std::to_string(server.port()) + "/"));
        EXPECT_EQ(response.body, "direct") << host;
    }
    for (const char* n : names) unsetenv(n);
}

TEST(HTTPTransport, ParallelCallsOnOneTransport) {
    LoopbackHTTPServer server([](const LoopbackHTTPServer::Request& r) { return LoopbackHTTPServer::respond(200, {}, r.target); });
    CurlHTTPTransport transport;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    // Each thread asks for its own path, and the server echoes it back, so 8 matches mean every
    // thread got its own response.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const auto path = "/" + std::to_string(i);
            if (transport.send(get(server.base() + path)).body == path) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
}
