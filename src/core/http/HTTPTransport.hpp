#pragma once
// One HTTP exchange at a time, nothing remembered between exchanges.
//
// HTTPTransport is the small replaceable interface every service call goes
// through (the console's API client, the host's enrolment calls, the
// availability reader). CurlHTTPTransport is its implementation over libcurl:
//   - no cookie engine: a Set-Cookie is never stored nor sent back; the only
//     Cookie header is the one the caller puts in the request;
//   - no cache; every call reaches the network;
//   - redirects are never followed: a 3xx comes back as the answer, its
//     target is never contacted;
//   - an idle limit (no byte moved on the connection for `idleTimeout`, 20 s
//     by default, connecting included) and the request's own total limit;
//   - the headers are those of the final answer's head: interim 1xx heads are
//     dropped, and lines after the head (a chunked body's trailer) are ignored;
//   - TLS peer and host verification on, against the system CA store;
//   - a loopback address never goes through a proxy named in the environment
//     (other addresses follow the usual http_proxy/https_proxy/no_proxy);
//   - only the caller's headers are sent (plus Host and Content-Length):
//     no default Accept, no Expect, and no Content-Type unless the caller set
//     one, also on a POST/PUT/PATCH without body.
// Calls block the calling thread; run them off any thread that must stay
// responsive. Any number may run at once on one transport. A stop request on
// the given std::stop_token aborts a call within about 50 ms with `cancelled`.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aidra::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method = "GET";    // GET, POST, PUT, PATCH, DELETE, HEAD
    std::string url;               // absolute http:// or https:// address
    HeaderList headers;            // sent in this order
    std::optional<std::string> body;  // none: no body at all
    std::chrono::milliseconds timeout{60000};  // whole exchange
    std::size_t maxResponseBytes = 16 * 1024 * 1024;  // larger bodies fail with tooLarge
    // An answer outside 200-299 keeps at most this many bytes of its body: it
    // comes back with `bodyTruncated` set instead of failing (its status still counts).
    std::optional<std::size_t> maxErrorBodyBytes;
};

struct HTTPResponse {
    int status = 0;
    std::string url;      // the address that answered (no redirect is followed: the request's)
    HeaderList headers;   // as received, in order; names as sent by the server
    std::string body;
    bool bodyTruncated = false;  // an error answer cut at the request's maxErrorBodyBytes

    // First value of a header field, names compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // Every value of a header field (Set-Cookie may come several times).
    std::vector<std::string> headerValues(std::string_view name) const;
};

// A failure before a complete HTTP answer arrived.
class HTTPTransportError : public std::exception {
public:
    enum class Kind {
        invalidRequest,      // bad URL, scheme or method: nothing was sent
        cannotConnect,       // name resolution or connection refused
        timedOut,            // idle or total limit reached
        tls,                 // handshake or certificate verification failed
        cancelled,           // the caller's stop token was triggered
        badServerResponse,   // not an HTTP answer, or the connection dropped mid-answer
        tooLarge,            // body above the request's maxResponseBytes
        other,
    };
    HTTPTransportError(Kind kind, std::string detail);
    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    // French technical description.
    std::string description() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    std::string detail_;
    std::string what_;
};

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // Returns the answer whatever its status (1xx final, 2xx, 3xx, 4xx, 5xx);
    // throws HTTPTransportError when there is no complete HTTP answer.
    virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

class CurlHTTPTransport final : public HTTPTransport {
public:
    struct Options {
        std::chrono::milliseconds idleTimeout{20000};
        // Extra CA bundle (PEM) instead of the system store; tests only.
        std::optional<std::string> caFile;
    };
    CurlHTTPTransport();
    explicit CurlHTTPTransport(Options options);
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    Options options_;
};

}  // namespace aidra::http
