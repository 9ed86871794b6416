#pragma once
// The base address of the service: a preset or an address the technician typed.
// Every ServerEndpoint comes out of ServerEndpoint::parse (the presets and the
// keyed record included), so none ever holds plain HTTP towards a remote host,
// a user, a path, a query or a fragment.
//
//   auto endpoint = aidra::ServerEndpoint::parse(typed);      // throws ParseError
//   auto me = endpoint.url("/api/me");                         // "https://host/api/me"
//   auto relay = endpoint.viewerURL(grant.ticket);              // "wss://host/ws/viewer/<ticket>"
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace aidra {

class ServerEndpoint {
public:
    class ParseError : public std::exception {
    public:
        enum class Kind { unsupportedScheme, cleartextToRemoteHost, unexpectedComponent, empty, unreadable };
        ParseError(Kind kind, std::string payload = {});
        Kind kind() const noexcept { return kind_; }
        // The scheme, the host or the component word; empty for empty and unreadable.
        const std::string& payload() const noexcept { return payload_; }
        // The French message of the case, translated into the interface language.
        std::string description() const;
        const char* what() const noexcept override { return "adresse du service refusée"; }
        bool operator==(const ParseError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

    private:
        Kind kind_;
        std::string payload_;
    };

    // Trims, adds "https://" when no "://" is typed, drops trailing "/", then
    // accepts only https (or http towards this machine) with a host and a port.
    static ServerEndpoint parse(std::string_view text);

    static const ServerEndpoint& production();
    static const ServerEndpoint& uat();
    static const ServerEndpoint& localDevelopment();

    // "scheme://host[:port]", lower case, no trailing "/".
    const std::string& baseURL() const noexcept { return baseURL_; }
    const std::string& scheme() const noexcept { return scheme_; }
    const std::string& host() const noexcept { return host_; }  // IPv6 in brackets
    std::optional<std::uint16_t> port() const noexcept { return port_; }

    std::string displayName() const;
    bool isProduction() const;
    // "localhost", "127.0.0.1" or "::1", brackets ignored; compares exactly.
    static bool isLoopback(std::optional<std::string_view> host);
    // Scheme, "://", host, and ":port" only when a port was written out.
    std::string origin() const;
    // The base address followed by `path`, which must begin with "/" (else the program stops).
    std::string url(std::string_view path) const;
    std::string consoleURL() const;
    std::string profileURL(std::optional<std::string_view> operatorID) const;
    // 16 to 128 characters of 0-9, a-f, A-F.
    static bool isValidTicket(std::string_view ticket);
    // "wss://" (or "ws://" for an http base) host, port, "/ws/viewer/" + ticket.
    std::optional<std::string> viewerURL(std::string_view ticket) const;

    // The keyed record {"baseURL": address}; reading it back goes through parse.
    nlohmann::json keyedRecord() const;
    static ServerEndpoint fromKeyedRecord(const nlohmann::json& record);  // throws ParseError

    bool operator==(const ServerEndpoint& other) const { return baseURL_ == other.baseURL_; }

private:
    ServerEndpoint() = default;
    std::string baseURL_, scheme_, host_;
    std::optional<std::uint16_t> port_;
};

}  // namespace aidra

template <>
struct std::hash<aidra::ServerEndpoint> {
    std::size_t operator()(const aidra::ServerEndpoint& e) const noexcept { return std::hash<std::string>{}(e.baseURL()); }
};
