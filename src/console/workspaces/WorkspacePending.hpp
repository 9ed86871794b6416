#pragma once
// A change of rights or placement that waits for the manager's confirmation, and the
// sentence the confirmation dialog shows for it.
#include <cstdint>
#include <optional>
#include <string>

#include "console/service/ServiceRecords.hpp"
#include "console/service/WorkspaceRecords.hpp"

namespace aidra {

class WorkspacePending {
public:
    enum class Case : std::uint8_t { archive, grant, revoke, move };

    static WorkspacePending archive(WorkspaceSummary workspace);
    // No end: permanently.
    static WorkspacePending grant(WorkspaceSummary workspace, OperatorSummary technician, std::optional<Date> end);
    static WorkspacePending revoke(WorkspaceSummary workspace, WorkspaceAccess access);
    // No destination: the common fleet.
    static WorkspacePending move(HostSummary host, std::optional<WorkspaceSummary> destination);

    Case kind() const noexcept { return case_; }
    // The workspace of archive, grant and revoke; the destination of move (none: the common fleet).
    const std::optional<WorkspaceSummary>& workspace() const noexcept { return workspace_; }
    const std::optional<OperatorSummary>& technician() const noexcept { return technician_; }
    const std::optional<Date>& end() const noexcept { return end_; }
    const std::optional<WorkspaceAccess>& access() const noexcept { return access_; }
    const std::optional<HostSummary>& host() const noexcept { return host_; }

    // The translated sentence, its inner fragments translated on their own first.
    std::string confirmationText() const;

    friend bool operator==(const WorkspacePending&, const WorkspacePending&) = default;

private:
    explicit WorkspacePending(Case c) : case_(c) {}

    Case case_;
    std::optional<WorkspaceSummary> workspace_;
    std::optional<OperatorSummary> technician_;
    std::optional<Date> end_;
    std::optional<WorkspaceAccess> access_;
    std::optional<HostSummary> host_;
};

}  // namespace aidra
