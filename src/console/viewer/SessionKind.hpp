#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace aidra {

// What a viewer session is for. It chooses the texts of the session's ending.
class SessionKind {
public:
    enum class Case : std::uint8_t {
        enrolled,  // a host of the host list; forced starts without waiting for the client
        code,      // claimed with the client's six-digit session code
        ceremony,  // the tunnel of an enrolment: no screen is shared
    };

    static SessionKind enrolled(std::string hostID, bool forced) { return {Case::enrolled, std::move(hostID), forced}; }
    static SessionKind code() { return {Case::code, {}, false}; }
    static SessionKind ceremony() { return {Case::ceremony, {}, false}; }

    Case kind() const noexcept { return case_; }
    bool isCeremony() const noexcept { return case_ == Case::ceremony; }
    // The host id text of an enrolled session, as given; none for the other kinds.
    std::optional<std::string> hostID() const {
        if (case_ != Case::enrolled) return std::nullopt;
        return hostID_;
    }
    bool isForced() const noexcept { return case_ == Case::enrolled && forced_; }

    // Same case and, for enrolled, the same host id text (exactly) and forced flag.
    friend bool operator==(const SessionKind&, const SessionKind&) = default;

private:
    SessionKind(Case c, std::string hostID, bool forced) : case_(c), hostID_(std::move(hostID)), forced_(forced) {}

    Case case_;
    std::string hostID_;  // empty unless enrolled
    bool forced_;         // false unless enrolled
};

}  // namespace aidra
