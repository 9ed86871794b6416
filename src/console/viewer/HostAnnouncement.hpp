#pragma once
// What a host announces of its identity in the ceremony session of an enrolment:
// its id and identity key, or why the announcement was refused (a translated text).
#include <cstdint>
#include <string>
#include <utility>

#include "core/proto/Bytes.hpp"

namespace aidra {

class HostAnnouncement {
public:
    enum class Case : std::uint8_t { announced, refused };

    // hostID: lower-case UUID text; identity: the 32-byte identity public key.
    static HostAnnouncement announced(std::string hostID, Bytes identity) {
        return HostAnnouncement(Case::announced, std::move(hostID), std::move(identity), {});
    }
    static HostAnnouncement refused(std::string reason) { return HostAnnouncement(Case::refused, {}, {}, std::move(reason)); }

    Case kind() const noexcept { return case_; }
    const std::string& hostID() const noexcept { return hostID_; }
    const Bytes& identity() const noexcept { return identity_; }
    const std::string& reason() const noexcept { return reason_; }

    friend bool operator==(const HostAnnouncement&, const HostAnnouncement&) = default;

private:
    HostAnnouncement(Case c, std::string hostID, Bytes identity, std::string reason)
        : case_(c), hostID_(std::move(hostID)), identity_(std::move(identity)), reason_(std::move(reason)) {}

    Case case_;
    std::string hostID_;
    Bytes identity_;
    std::string reason_;
};

}  // namespace aidra
