#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/http/HTTPTransport.hpp"
#include "core/session/ServiceStatus.hpp"

namespace aidra::ServiceStatusReader {

// Bounds of one probe: no byte for idleTimeout, or totalTimeout in all, ends it.
inline constexpr std::chrono::milliseconds idleTimeout{2000};
inline constexpr std::chrono::milliseconds totalTimeout{3000};
inline constexpr std::size_t maxBodyBytes = 4096;

// One exchange; throws on any failure before a complete HTTP answer.
using Fetch = std::function<http::HTTPResponse(const http::HTTPRequest&)>;

// "/api/availability" on the address's host and port: ws becomes http, wss https;
// http only on a loopback host; no user or password; path, query and fragment dropped.
std::optional<std::string> availabilityURL(std::string_view address);

// The service's status, or none on any failure (never throws). Blocks for at most
// the bounds above; run it off the main thread. `stop` aborts the default fetch.
std::optional<ServiceStatus> read(std::string_view address, const Fetch& fetch = {}, std::stop_token stop = {});

// The bounded exchange: its own transport, no cookie, no cache, no redirect followed,
// at most maxBodyBytes held (a larger body throws).
http::HTTPResponse fetch(const http::HTTPRequest& request, std::stop_token stop = {});

}  // namespace aidra::ServiceStatusReader
