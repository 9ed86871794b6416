#pragma once
// Client workspaces, the company's operators and the delegations between them.
#include <optional>
#include <string>

#include "console/service/RelayDate.hpp"

namespace aidra {

struct WorkspaceDTO;
struct OperatorSummaryDTO;
struct WorkspaceAccessDTO;

struct WorkspaceSummary {
    std::string id;    // lower-case UUID text
    std::string name;  // cleaned, at most 96 scalars, may be empty
    static WorkspaceSummary from(const WorkspaceDTO& dto);
    bool operator==(const WorkspaceSummary&) const = default;
};

struct OperatorSummary {
    std::string id;           // lower-case UUID text
    std::string displayName;  // cleaned, 96
    std::string role;         // the service's word as sent ("technician", ...): compare, never show
    std::string status;       // the service's word as sent ("active", ...): compare, never show
    static OperatorSummary from(const OperatorSummaryDTO& dto);
    bool operator==(const OperatorSummary&) const = default;
};

struct WorkspaceAccess {
    std::string operatorID;   // lower-case UUID text
    std::string displayName;  // cleaned, 96
    std::optional<Date> expiresAt;  // none: permanent
    std::optional<Date> revokedAt;

    // None when a date is present but unreadable.
    static std::optional<WorkspaceAccess> from(const WorkspaceAccessDTO& dto);
    // In force at `now`: not revoked, and permanent or ending after `now`.
    bool isActive(Date now = std::chrono::system_clock::now()) const;
    bool operator==(const WorkspaceAccess&) const = default;
};

}  // namespace aidra
