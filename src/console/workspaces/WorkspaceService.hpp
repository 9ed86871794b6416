#pragma once
// What workspace administration asks of the service. Each call answers exactly once,
// on any thread; the controllers move the answer onto their own executor.
// APIClientWorkspaceService is the implementation over the API client.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/service/RelayDate.hpp"
#include "console/service/ServiceResult.hpp"
#include "console/service/WorkspaceRecords.hpp"

namespace aidra {

class WorkspaceService {
public:
    template <class T>
    using Answer = std::function<void(ServiceResult<T>)>;

    virtual ~WorkspaceService() = default;
    virtual void listWorkspaces(Answer<std::vector<WorkspaceSummary>> answer) = 0;
    virtual void listOperators(Answer<std::vector<OperatorSummary>> answer) = 0;
    virtual void listAccess(std::string workspaceID, Answer<std::vector<WorkspaceAccess>> answer) = 0;
    virtual void createWorkspace(std::string name, Answer<WorkspaceSummary> answer) = 0;
    virtual void updateWorkspace(std::string workspaceID, std::string name, bool archive, Answer<Done> answer) = 0;
    // No end: permanent.
    virtual void grantAccess(std::string workspaceID, std::string operatorID, std::optional<Date> end,
                             Answer<Done> answer) = 0;
    virtual void revokeAccess(std::string workspaceID, std::string operatorID, Answer<Done> answer) = 0;
    // No workspace: the common fleet.
    virtual void moveHost(std::string hostID, std::optional<std::string> workspaceID, Answer<Done> answer) = 0;
};

}  // namespace aidra
