#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace aidra::devservice {

// One host connected to the relay on "/ws/agent", as its hello announced it.
struct HostPresence {
    std::string sessionID;                     // lower-case UUID the relay gave this connection
    std::string code;                          // six-digit session code sent to the host
    std::string pubkey;                        // the hello's "pubkey" (X25519, base64url as sent)
    // What the relay forwards of the hello to the console, as sent (null when absent).
    nlohmann::json displays;                   // the hello's "displays"
    nlohmann::json attestation;                // the hello's "host"
    std::optional<std::string> hostID;         // the attestation's "id", lower-cased
    std::optional<std::string> identity;       // the attestation's "identity"
    std::optional<std::string> enrolmentCode;  // the hello's "enrolment_code"
    std::int64_t connectedAt = 0;              // Unix seconds when the hello arrived
    bool paired = false;                       // a console has joined
};

// How the HTTP API names the host it wants; every given field must match. (Every field has an
// initialiser, so that designated initialisers may name only some.)
struct HostQuery {
    std::optional<std::string> hostID{};  // compared case-insensitively
    std::optional<std::string> identity{};
    // The code a console claims: the session code the relay announced, or an enrolling
    // host's enrolment code.
    std::optional<std::string> sessionCode{};
    std::optional<std::string> enrolmentCode{};
    std::optional<std::string> sessionID{};
};

// What the viewer's peer announcement and the host's say about the console's side.
struct ViewerTicketRequest {
    std::string viewerPubkey{};  // the console's X25519 key, base64url
    std::string operatorName{};
    bool forced = false;
    std::optional<std::string> reason{};
    std::optional<nlohmann::json> provider{};  // a ProviderBrand object
};

struct IssuedTicket {
    std::string ticket;      // 32 lower-case hexadecimal characters
    std::string sessionID;   // the host connection's session id (the grant's "session_id")
    std::string hostPubkey;  // the host's hello key (the grant's "agent_pubkey")
    int expiresIn = 0;       // seconds the ticket stays valid
};

struct RedeemedTicket {
    std::string sessionID;
    ViewerTicketRequest viewer;
};

// Thread-safe, in memory. The relay records the hosts that are online; the HTTP API
// issues a single-use viewer ticket bound to one of them; the relay redeems it when a
// console opens "/ws/viewer/" + ticket.
class TicketBook {
public:
    static constexpr int kTicketLifetime = 60;

    // Relay side.
    void hostOnline(HostPresence presence);
    void hostOffline(const std::string& sessionID);
    bool markPaired(const std::string& sessionID);
    // The ticket's viewer, once, while it is valid and its host is online and unpaired.
    std::optional<RedeemedTicket> redeem(const std::string& ticket);
    bool codeInUse(const std::string& code) const;

    // API side. With several matches, the most recent connection wins.
    std::optional<HostPresence> findHost(const HostQuery& query) const;
    std::vector<HostPresence> onlineHosts() const;
    // None when no unpaired online host matches.
    std::optional<IssuedTicket> issue(const HostQuery& query, ViewerTicketRequest viewer);

private:
    struct Ticket {
        std::string sessionID;
        ViewerTicketRequest viewer;
        double expiresAt;
    };
    const HostPresence* findLocked(const HostQuery& query) const;

    mutable std::mutex mutex_;
    std::vector<HostPresence> hosts_;  // in connection order
    std::map<std::string, Ticket> tickets_;
};

// Random text helpers shared by the relay and the routes.
std::string randomHex(std::size_t bytes);
std::string randomUUID();
std::string randomDigits(std::size_t n);

}  // namespace aidra::devservice
