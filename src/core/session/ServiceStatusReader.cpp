/*
 * Probes the service's availability endpoint, derived from a relay address. read builds the URL
 * with availabilityURL and sends one GET through the caller's Fetch or the bounded default fetch.
 * It decodes a 200 answer of at most maxBodyBytes into a ServiceStatus. A rejected address, any
 * other status or any thrown error gives none.
 */
#include "core/session/ServiceStatusReader.hpp"

#include <memory>
#include <utility>

#include "core/text/AddressComponents.hpp"

namespace aidra::ServiceStatusReader {

std::optional<std::string> availabilityURL(std::string_view address) {
    auto c = AddressComponents::split(address);
    if (!c || !c->scheme) return std::nullopt;
    // The scheme as written: the comparisons are exact, case included.
    if (c->scheme == "wss") c->scheme = "https";
    else if (c->scheme == "ws") c->scheme = "http";
    // These checks reject an address with credentials, with an empty host, using plain http to a
    // non-loopback host, or using any scheme other than http, https, ws or wss.
    if (c->user || c->password) return std::nullopt;
    if (!c->host || c->host->empty()) return std::nullopt;
    if (c->scheme == "http") {
        if (!isLoopbackHost(*c->host)) return std::nullopt;
    } else if (c->scheme != "https") {
        return std::nullopt;
    }
    c->path = "/api/availability";
    c->query.reset();
    c->fragment.reset();
    return c->text();
}

http::HTTPResponse fetch(const http::HTTPRequest& request, std::stop_token stop) {
    http::CurlHTTPTransport::Options options;
    options.idleTimeout = idleTimeout;
    http::CurlHTTPTransport transport(options);
    http::HTTPRequest bounded = request;
    bounded.maxResponseBytes = maxBodyBytes;
    // A request timeout that is zero, negative or longer than totalTimeout is replaced by
    // totalTimeout, so a caller cannot stretch the probe.
    if (bounded.timeout <= std::chrono::milliseconds::zero() || bounded.timeout > totalTimeout)
        bounded.timeout = totalTimeout;
    return transport.send(bounded, std::move(stop));
}

std::optional<ServiceStatus> read(std::string_view address, const Fetch& fetchFunction, std::stop_token stop) {
    const auto url = availabilityURL(address);
    if (!url) return std::nullopt;
    http::HTTPRequest request;
    request.method = "GET";
    request.url = *url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = totalTimeout;
    request.maxResponseBytes = maxBodyBytes;
    try {
        const http::HTTPResponse response = fetchFunction ? fetchFunction(request) : fetch(request, stop);
        // The size is checked again here because the answer may come from a caller's Fetch rather
        // than the bounded default.
        if (response.status != 200 || response.body.size() > maxBodyBytes) return std::nullopt;
        return ProtoJSON::decode<ServiceStatus>(bytesOf(response.body));
    } catch (...) {
        // A background probe: every failure is simply no status.
        return std::nullopt;
    }
}

}  // namespace aidra::ServiceStatusReader
