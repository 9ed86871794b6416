#pragma once
// The workspace calls over the service's API client: each blocking call runs on the
// worker executor, which answers from its own thread. The two lists of a refresh run
// at once only when the worker runs work in parallel.
//
//   auto service = std::make_shared<aidra::APIClientWorkspaceService>(model.api(), worker);
#include <memory>

#include "console/service/APIClient.hpp"
#include "console/workspaces/WorkspaceService.hpp"

namespace aidra {

class APIClientWorkspaceService final : public WorkspaceService {
public:
    APIClientWorkspaceService(std::shared_ptr<APIClient> api, ExecutorRef worker);

    const std::shared_ptr<APIClient>& client() const noexcept { return api_; }

    void listWorkspaces(Answer<std::vector<WorkspaceSummary>> answer) override;
    void listOperators(Answer<std::vector<OperatorSummary>> answer) override;
    void listAccess(std::string workspaceID, Answer<std::vector<WorkspaceAccess>> answer) override;
    void createWorkspace(std::string name, Answer<WorkspaceSummary> answer) override;
    void updateWorkspace(std::string workspaceID, std::string name, bool archive, Answer<Done> answer) override;
    void grantAccess(std::string workspaceID, std::string operatorID, std::optional<Date> end, Answer<Done> answer) override;
    void revokeAccess(std::string workspaceID, std::string operatorID, Answer<Done> answer) override;
    void moveHost(std::string hostID, std::optional<std::string> workspaceID, Answer<Done> answer) override;

private:
    std::shared_ptr<APIClient> api_;
    ExecutorRef worker_;
};

}  // namespace aidra
