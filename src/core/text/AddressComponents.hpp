#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aidra {

// The one splitter of addresses (RFC 3986 generic syntax) into their components,
// strict: any character outside the address alphabet (spaces, controls,
// non-ASCII), a broken percent escape, a host with escapes, an empty IPv6
// literal or a port that is not a number up to 65535 makes the split fail.
// Absent and empty components are told apart ("a?" has an empty query, "a"
// none); an empty port ("host:") is no port. Nothing is lower-cased.
//
//   auto c = aidra::AddressComponents::split("wss://relay.example:8443/ws/agent");
//   if (c && c->scheme == "wss" && c->host) ...
struct AddressComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // as written; an IPv6 literal keeps its brackets
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    friend bool operator==(const AddressComponents&, const AddressComponents&) = default;

    static std::optional<AddressComponents> split(std::string_view address);
    // The address these components form; none when they form none (a host
    // with a path that does not begin with "/", a port without a host...).
    std::optional<std::string> text() const;
};

// Percent-decodes; none for a broken escape or a result that is not strict UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// The items of a query text ("a=1&b"): name and value (none without "=").
// Names and values are percent-decoded; none when any of them does not decode.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> queryItems(std::string_view query);

// True for "localhost", "127.0.0.1" and "::1", brackets ignored; compares exactly
// (callers pass lower-case hosts).
bool isLoopbackHost(std::string_view host);

}  // namespace aidra
