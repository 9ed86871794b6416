/*
 * Checks and rewrites the addresses that carry an enrolment code. originComponents reduces an
 * address to scheme, lower-case host and port, refusing credentials, query, fragment or any path
 * but "/". origin and link build on it, and parse accepts a custom-scheme address only when its
 * origin matches the service origin derived from the relay address. Every function returns nullopt
 * on rejection rather than throwing.
 */
#include "core/identity/EnrolmentInvitation.hpp"

#include <algorithm>

#include "core/text/AddressComponents.hpp"
#include "core/text/TextChecks.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra::EnrolmentInvitation {

namespace {

// Cap on the percent-decoded fragment, checked before the fragment is parsed as a query.
constexpr std::size_t kMaxFragmentBytes = 512;

using textChecks::isSixDigitCode;

std::optional<AddressComponents> originComponents(std::string_view address) {
    auto c = AddressComponents::split(address);
    if (!c || !c->host) return std::nullopt;
    const std::string host = unicodeText::asciiLowercased(*c->host);
    if (host.empty()) return std::nullopt;
    if (c->user || c->password || c->query || c->fragment) return std::nullopt;
    if (!c->path.empty() && c->path != "/") return std::nullopt;
    const bool loopback = isLoopbackHost(host);
    // Plain http is kept only for a loopback host; any other host must use https.
    if (!c->scheme || !(*c->scheme == "https" || (*c->scheme == "http" && loopback))) return std::nullopt;
    c->path.clear();
    c->host = host;
    const int defaultPort = *c->scheme == "https" ? 443 : 80;
    if (c->port == defaultPort) c->port.reset();
    return c;
}

}  // namespace

bool hasNonDigit(std::string_view text) { return textChecks::containsNonASCIIDigit(text); }

std::optional<std::string> origin(std::string_view address) {
    auto c = originComponents(address);
    return c ? c->text() : std::nullopt;
}

std::optional<std::string> link(std::string_view serviceAddress, std::string_view code) {
    if (!isSixDigitCode(code)) return std::nullopt;
    auto c = originComponents(serviceAddress);
    if (!c) return std::nullopt;
    c->path = "/rattachement/";
    c->fragment = "code=" + std::string(code);
    return c->text();
}

std::optional<std::string> parse(std::string_view customAddress, std::string_view relayAddress) {
    auto c = AddressComponents::split(customAddress);
    if (!c || c->scheme != scheme || c->host != host) return std::nullopt;
    if (c->port || !c->path.empty() || c->query || c->user || c->password) return std::nullopt;
    if (!c->fragment) return std::nullopt;
    auto fragment = percentDecoded(*c->fragment);
    if (!fragment || fragment->size() > kMaxFragmentBytes) return std::nullopt;

    // The decoded fragment must itself read as a query.
    auto asQuery = AddressComponents::split("?" + *fragment);
    if (!asQuery || !asQuery->query) return std::nullopt;
    auto items = queryItems(*asQuery->query);
    // Exactly two items, each name appearing once, rejects both unknown keys and duplicated ones.
    if (!items || items->size() != 2) return std::nullopt;
    const auto named = [&](const char* name) {
        return std::count_if(items->begin(), items->end(), [&](const auto& item) { return item.first == name; });
    };
    if (named("code") != 1 || named("origin") != 1) return std::nullopt;
    const auto value = [&](const char* name) {
        // find_if is dereferenced only after named() has confirmed one match; the value itself may
        // still be absent, which the checks below reject.
        return std::find_if(items->begin(), items->end(), [&](const auto& item) { return item.first == name; })->second;
    };
    const auto code = value("code");
    if (!code || !isSixDigitCode(*code)) return std::nullopt;
    const auto invitationOriginText = value("origin");
    if (!invitationOriginText) return std::nullopt;
    const auto invitationOrigin = origin(*invitationOriginText);
    if (!invitationOrigin) return std::nullopt;

    auto relay = AddressComponents::split(relayAddress);
    if (!relay || !(relay->scheme == "wss" || relay->scheme == "ws") || relay->path != "/ws/agent") return std::nullopt;
    if (relay->user || relay->password || relay->query || relay->fragment) return std::nullopt;
    AddressComponents service;
    service.scheme = relay->scheme == "wss" ? "https" : "http";
    service.host = relay->host;
    service.port = relay->port;
    const auto serviceText = service.text();
    if (!serviceText) return std::nullopt;
    const auto relayOrigin = origin(*serviceText);
    if (!relayOrigin || *relayOrigin != *invitationOrigin) return std::nullopt;
    return code;
}

}  // namespace aidra::EnrolmentInvitation
