/*
 * Adapts the workspace service interface onto the blocking API client. Each method hands
 * ServiceCall::run a lambda that performs one API call on the worker executor, and the result or
 * failure reaches the given answer. Every lambda captures its own copy of the api_ shared pointer
 * and moves its string arguments in, so the client and the arguments outlive the caller's frame
 * until the worker runs the call. Methods answering Done wrap a void API call.
 */
#include "console/workspaces/APIClientWorkspaceService.hpp"

namespace aidra {

// Neither argument is checked here; each later call dereferences both worker_ and api_.
APIClientWorkspaceService::APIClientWorkspaceService(std::shared_ptr<APIClient> api, ExecutorRef worker)
    : api_(std::move(api)), worker_(std::move(worker)) {}

void APIClientWorkspaceService::listWorkspaces(Answer<std::vector<WorkspaceSummary>> answer) {
    // Capturing api_ by value keeps the client alive until the worker gets to this call.
    ServiceCall::run(*worker_, [api = api_] { return api->listWorkspaces(); }, std::move(answer));
}

void APIClientWorkspaceService::listOperators(Answer<std::vector<OperatorSummary>> answer) {
    ServiceCall::run(*worker_, [api = api_] { return api->listOperators(); }, std::move(answer));
}

void APIClientWorkspaceService::listAccess(std::string workspaceID, Answer<std::vector<WorkspaceAccess>> answer) {
    // The workspace id is moved into the lambda, so the caller's string may go away before the
    // worker runs.
    ServiceCall::run(*worker_, [api = api_, id = std::move(workspaceID)] { return api->listAccess(id); }, std::move(answer));
}

void APIClientWorkspaceService::createWorkspace(std::string name, Answer<WorkspaceSummary> answer) {
    ServiceCall::run(*worker_, [api = api_, name = std::move(name)] { return api->createWorkspace(name); }, std::move(answer));
}

void APIClientWorkspaceService::updateWorkspace(std::string workspaceID, std::string name, bool archive,
                                                Answer<Done> answer) {
    // The lambda returns nothing; ServiceCall::run is left to turn a normal return into the Done
    // answer.
    ServiceCall::run(
        *worker_,
        [api = api_, id = std::move(workspaceID), name = std::move(name), archive] { api->updateWorkspace(id, name, archive); },
        std::move(answer));
}

void APIClientWorkspaceService::grantAccess(std::string workspaceID, std::string operatorID, std::optional<Date> end,
                                            Answer<Done> answer) {
    // The optional end is copied into the lambda as it is; an empty end is passed through
    // unchanged.
    ServiceCall::run(
        *worker_,
        [api = api_, ws = std::move(workspaceID), op = std::move(operatorID), end] { api->grantAccess(ws, op, end); },
        std::move(answer));
}

void APIClientWorkspaceService::revokeAccess(std::string workspaceID, std::string operatorID, Answer<Done> answer) {
    ServiceCall::run(
        *worker_, [api = api_, ws = std::move(workspaceID), op = std::move(operatorID)] { api->revokeAccess(ws, op); },
        std::move(answer));
}

void APIClientWorkspaceService::moveHost(std::string hostID, std::optional<std::string> workspaceID, Answer<Done> answer) {
    ServiceCall::run(
        *worker_,
        [api = api_, host = std::move(hostID), ws = std::move(workspaceID)] {
            // The string_view points into the lambda's own captured string, which lives for the
            // whole call; an empty workspace id goes through as nullopt.
            api->moveHost(host, ws ? std::optional<std::string_view>(*ws) : std::nullopt);
        },
        std::move(answer));
}

}  // namespace aidra
