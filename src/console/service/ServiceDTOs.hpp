#pragma once
// Transfer records read from the service's JSON answers (never written).
// Required: present, not null, right JSON type, else the record fails.
// Optional: absent or null gives none, a wrong type fails the record.
// Lenient: absent, null or a wrong type all give none.
// Unknown keys are ignored. Every failure is a ProtoJSONError.
// A lifetime ("expires_in") is clamped here, once, to [0, maxServiceLifetime].
// Answers nested deeper than maxAnswerDepth are refused before they are parsed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/service/ServiceRecords.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// No answer of the service nests deeper than a few levels.
inline constexpr std::size_t maxAnswerDepth = 16;

// A lifetime the service states, in seconds, clamped to [0, maxServiceLifetime].
std::chrono::seconds serviceLifetime(std::int64_t seconds);

struct OperatorViewDTO {
    std::string id, tenantID, email, displayName;
    static OperatorViewDTO read(const JSONReader& r);
};

struct LoginDTO {
    std::string status;
    std::optional<OperatorViewDTO> operatorView;  // "operator"
    std::optional<std::string> challenge;
    std::optional<std::chrono::seconds> expiresIn;
    static LoginDTO read(const JSONReader& r);
};

struct MeDTO {
    struct TenantDTO {
        std::optional<std::string> id, name;
        static TenantDTO read(const JSONReader& r);
    };
    struct PermissionsDTO {
        std::string role;
        bool canForce = false;
        static PermissionsDTO read(const JSONReader& r);
    };
    OperatorViewDTO operatorView;  // "operator"
    std::optional<TenantDTO> tenant;
    std::optional<bool> totpEnabled;
    std::optional<bool> strongAuthenticationRequired;
    std::optional<PermissionsDTO> permissions;
    static MeDTO read(const JSONReader& r);
};

// The browser sign-in start: all four keys required.
DesktopLogin readDesktopLogin(const JSONReader& r);

struct DesktopPollDTO {
    std::string status;
    std::optional<std::chrono::seconds> expiresIn;
    static DesktopPollDTO read(const JSONReader& r);
};

struct HostDTO {
    std::string id;
    std::optional<std::string> name, platform, agentVersion;
    std::optional<bool> online;
    std::optional<std::string> lastSeen;
    std::optional<bool> forceAllowed;
    std::optional<std::string> enrolledAt;
    std::optional<std::string> workspaceID, workspaceName;  // optional, not lenient
    std::optional<std::string> groupName;
    std::optional<std::vector<std::string>> tags;
    std::optional<bool> favorite;
    // None for an element that is no host (not an object, "id" not a text,
    // "workspace_id" or "workspace_name" neither absent, null nor a text).
    // Throws nothing: a hostile list may hold millions of such elements.
    static std::optional<HostDTO> tryRead(const nlohmann::json& element);
};

// "hosts" is required; its elements are read one by one and those that do not
// read as a HostDTO are stepped over.
struct HostsDTO {
    std::vector<HostDTO> hosts;
    static HostsDTO read(const JSONReader& r);
};

struct SessionGrantDTO {
    std::string sessionID, ticket, agentPublicKey;
    std::optional<std::chrono::seconds> expiresIn;
    std::optional<bool> forced;
    static SessionGrantDTO read(const JSONReader& r);
};

struct EnrolmentDTO {
    std::optional<std::string> enrolmentID;
    std::string code;
    std::optional<std::string> expiresAt;
    std::optional<std::chrono::seconds> expiresIn;
    static EnrolmentDTO read(const JSONReader& r);
};

// Workspace answers: lists are strict (one bad element fails the answer) and
// UUID keys must hold a UUID text.
struct WorkspaceDTO {
    std::string id, name;
    static WorkspaceDTO read(const JSONReader& r);
};
struct WorkspacesDTO {
    std::vector<WorkspaceDTO> workspaces;
    static WorkspacesDTO read(const JSONReader& r);
};
struct CreatedWorkspaceDTO {
    WorkspaceDTO workspace;
    static CreatedWorkspaceDTO read(const JSONReader& r);
};
struct WorkspaceAccessDTO {
    std::string operatorID, displayName;
    std::optional<std::string> expiresAt, revokedAt;
    static WorkspaceAccessDTO read(const JSONReader& r);
};
struct WorkspaceAccessListDTO {
    std::vector<WorkspaceAccessDTO> access;
    static WorkspaceAccessListDTO read(const JSONReader& r);
};
struct OperatorSummaryDTO {
    std::string id, displayName, role, status;
    static OperatorSummaryDTO read(const JSONReader& r);
};
struct OperatorListDTO {
    std::vector<OperatorSummaryDTO> operators;
    static OperatorListDTO read(const JSONReader& r);
};

// Parses `body` and reads it with T::read; throws ProtoJSONError.
template <class T>
T readDTO(const std::string& body) {
    const nlohmann::json doc = ProtoJSON::parse(bytesOf(body), maxAnswerDepth);
    return T::read(JSONReader(doc));
}

}  // namespace aidra
