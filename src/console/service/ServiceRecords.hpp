#pragma once
// The plain records the console keeps from the service's answers. They are made
// only by the conversions below (ids checked and lower-cased, every free text
// cleaned by RelayText with its own limit, dates read by RelayDate), or field by
// field by callers and tests. Lifetimes are clamped to [0, maxServiceLifetime].
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/service/RelayDate.hpp"
#include "core/proto/Bytes.hpp"

namespace aidra {

struct OperatorViewDTO;
struct MeDTO;
struct HostDTO;
struct SessionGrantDTO;
struct EnrolmentDTO;

// The signed-in technician and the technician's company.
struct OperatorAccount {
    std::string id;        // as the service sent it
    std::string tenantID;  // as the service sent it
    std::string email;     // cleaned, at most 254 scalars
    std::string displayName;  // cleaned, 64; the e-mail when empty
    std::optional<std::string> tenantName;  // cleaned, 64; none when empty
    std::optional<bool> totpEnabled;
    bool isManager = false;
    bool canForce = false;

    static OperatorAccount fromMe(const MeDTO& dto);
    static OperatorAccount fromLogin(const OperatorViewDTO& dto);
    bool operator==(const OperatorAccount&) const = default;
};

// One enrolled host as the host list shows it.
struct HostSummary {
    std::string id;  // lower-case UUID text
    std::string name;
    std::string platform;
    std::string agentVersion;
    bool online = false;
    std::optional<Date> lastSeen;
    bool forceAllowed = false;
    std::optional<Date> enrolledAt;
    std::optional<std::string> workspaceID;
    std::optional<std::string> workspaceName;
    std::optional<std::string> groupName;
    std::vector<std::string> tags;  // at most 12
    bool favorite = false;

    // None for a host that cannot be trusted (id or workspace id not a UUID).
    static std::optional<HostSummary> from(const HostDTO& dto);
    bool operator==(const HostSummary&) const = default;
};

// What the service grants for one viewer session.
struct SessionGrant {
    std::string sessionID;  // lower-case UUID text
    std::string ticket;     // 16 to 128 hexadecimal digits, case as received
    Bytes agentPublicKey;   // 32 bytes
    std::chrono::seconds expiresIn{0};
    bool forced = false;

    // Throws APIError malformedResponse naming the failed check.
    static SessionGrant from(const SessionGrantDTO& dto);
    bool operator==(const SessionGrant&) const = default;
};

// An enrolment opened on the service.
struct EnrolmentTicket {
    std::optional<std::string> id;  // lower-case UUID text
    std::string code;               // exactly six ASCII digits
    std::chrono::seconds expiresIn{600};
    std::optional<Date> expiresAt;

    // Throws APIError malformedResponse (enrolment-code text) unless the code is six digits.
    static EnrolmentTicket from(const EnrolmentDTO& dto);
    bool operator==(const EnrolmentTicket&) const = default;
};

// The result of one sign-in step.
struct LoginAuthenticated {
    std::optional<OperatorAccount> account;
    std::chrono::seconds expiresIn{0};
    bool operator==(const LoginAuthenticated&) const = default;
};
struct LoginTOTPRequired {
    std::string challenge;
    std::chrono::seconds expiresIn{0};
    bool operator==(const LoginTOTPRequired&) const = default;
};
using LoginOutcome = std::variant<LoginAuthenticated, LoginTOTPRequired>;

// The browser sign-in in progress, returned as received and handed back to the poll.
struct DesktopLogin {
    std::string requestID;
    std::string secret;
    std::string userCode;
    std::chrono::seconds expiresIn{0};
    bool operator==(const DesktopLogin&) const = default;
};

}  // namespace aidra
