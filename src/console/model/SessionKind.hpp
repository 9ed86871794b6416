#pragma once
// Stand-in for the viewer's session kind until the viewer engine is in the tree;
// same interface, so that replacing it is a change of include.
#include <cstdint>
#include <optional>
#include <string>

namespace aidra {

// What a viewer session is for.
class SessionKind {
public:
    enum class Case : std::uint8_t { enrolled, code, ceremony };

    static SessionKind enrolled(std::string hostID, bool forced) { return {Case::enrolled, std::move(hostID), forced}; }
    static SessionKind code() { return {Case::code, {}, false}; }
    static SessionKind ceremony() { return {Case::ceremony, {}, false}; }

    Case kind() const noexcept { return case_; }
    bool isCeremony() const noexcept { return case_ == Case::ceremony; }
    std::optional<std::string> hostID() const {
        if (case_ != Case::enrolled) return std::nullopt;
        return hostID_;
    }
    bool isForced() const noexcept { return case_ == Case::enrolled && forced_; }

    friend bool operator==(const SessionKind&, const SessionKind&) = default;

private:
    SessionKind(Case c, std::string hostID, bool forced) : case_(c), hostID_(std::move(hostID)), forced_(forced) {}

    Case case_;
    std::string hostID_;
    bool forced_;
};

}  // namespace aidra
