#pragma once
#include <optional>
#include <string>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// Host → service: finishes an enrolment.
struct EnrolmentCompletion {
    std::string code;
    std::string identity;   // base64url, 32-byte public key
    std::string sessionID;
    std::string name;
    bool forceAllowed = false;
    std::string sig;        // base64url, 64-byte signature of the enrolment transcript

    friend bool operator==(const EnrolmentCompletion&, const EnrolmentCompletion&) = default;
    static EnrolmentCompletion readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

// Host → service: undoes an accepted enrolment that the host failed to store.
struct EnrolmentWithdrawal {
    std::string hostID;
    std::string code;
    std::string identity;
    std::string sessionID;
    std::string name;
    bool forceAllowed = false;
    std::string sig;

    friend bool operator==(const EnrolmentWithdrawal&, const EnrolmentWithdrawal&) = default;
    static EnrolmentWithdrawal readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

// Service → host: the answer to a completion.
struct EnrolmentAcceptance {
    std::string hostID;
    std::optional<std::string> tenantID;
    std::optional<std::string> tenantName;
    bool forceAllowed = false;

    friend bool operator==(const EnrolmentAcceptance&, const EnrolmentAcceptance&) = default;
    static EnrolmentAcceptance readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

// Host → console, sealed in one hostIdentity frame once the enrolment is stored.
struct HostIdentityAnnouncement {
    std::string hostID;
    std::string identity;  // base64url of 32 bytes, 43 characters

    friend bool operator==(const HostIdentityAnnouncement&, const HostIdentityAnnouncement&) = default;
    static HostIdentityAnnouncement readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;

    // What a console accepts: a standard UUID text and exactly 43 characters
    // that decode to 32 bytes.
    bool isAcceptable() const;
};

}  // namespace aidra
