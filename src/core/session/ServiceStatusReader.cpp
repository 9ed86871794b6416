#include "core/session/ServiceStatusReader.hpp"

#include <memory>
#include <utility>

#include <curl/curl.h>

namespace aidra::ServiceStatusReader {

namespace {

struct URLHandle {
    CURLU* url = curl_url();
    ~URLHandle() { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

}  // namespace

std::optional<std::string> availabilityURL(std::string_view address) {
    URLHandle h;
    if (!h.url) return std::nullopt;
    const std::string text(address);
    if (curl_url_set(h.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;

    // The scheme as written: the comparisons are exact, case included.
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string scheme = text.substr(0, colon);
    if (scheme == "wss") scheme = "https";
    else if (scheme == "ws") scheme = "http";

    if (part(h.url, CURLUPART_USER) || part(h.url, CURLUPART_PASSWORD)) return std::nullopt;
    const auto host = part(h.url, CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    if (scheme == "http") {
        if (!http::isLoopbackHost(*host)) return std::nullopt;
    } else if (scheme != "https") {
        return std::nullopt;
    }
    std::string out = scheme + "://" + *host;
    if (const auto port = part(h.url, CURLUPART_PORT)) out += ":" + *port;
    out += "/api/availability";
    return out;
}

http::HTTPResponse fetch(const http::HTTPRequest& request, std::stop_token stop) {
    http::CurlHTTPTransport::Options options;
    options.idleTimeout = idleTimeout;
    http::CurlHTTPTransport transport(options);
    http::HTTPRequest bounded = request;
    bounded.maxResponseBytes = maxBodyBytes;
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
        if (response.status != 200 || response.body.size() > maxBodyBytes) return std::nullopt;
        return ProtoJSON::decode<ServiceStatus>(bytesOf(response.body));
    } catch (...) {
        // A background probe: every failure is simply no status.
        return std::nullopt;
    }
}

}  // namespace aidra::ServiceStatusReader
