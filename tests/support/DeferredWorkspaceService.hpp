#pragma once
// Test support: a workspace service that writes down each call, in order, and whose
// answers the test gives later.
#include <deque>
#include <string>
#include <vector>

#include "console/workspaces/WorkspaceService.hpp"

namespace aidra::testing {

class DeferredWorkspaceService final : public WorkspaceService {
public:
    // One call: how it was made ("grantAccess ws op 2024-01-01T00:00:00Z") and its answer.
    template <class T>
    struct Call {
        std::string made;
        Answer<T> answer;
    };

    void listWorkspaces(Answer<std::vector<WorkspaceSummary>> answer) override { note(workspaceLists, "listWorkspaces", answer); }
    void listOperators(Answer<std::vector<OperatorSummary>> answer) override { note(operatorLists, "listOperators", answer); }
    void listAccess(std::string workspaceID, Answer<std::vector<WorkspaceAccess>> answer) override {
        note(accessLists, "listAccess " + workspaceID, answer);
    }
    void createWorkspace(std::string name, Answer<WorkspaceSummary> answer) override {
        note(creations, "createWorkspace '" + name + "'", answer);
    }
    void updateWorkspace(std::string workspaceID, std::string name, bool archive, Answer<Done> answer) override {
        note(changes, "updateWorkspace " + workspaceID + " '" + name + "' " + (archive ? "archive" : "keep"), answer);
    }
    void grantAccess(std::string workspaceID, std::string operatorID, std::optional<Date> end, Answer<Done> answer) override {
        note(changes, "grantAccess " + workspaceID + " " + operatorID + " " + (end ? RelayDate::format(*end) : "permanent"),
             answer);
    }
    void revokeAccess(std::string workspaceID, std::string operatorID, Answer<Done> answer) override {
        note(changes, "revokeAccess " + workspaceID + " " + operatorID, answer);
    }
    void moveHost(std::string hostID, std::optional<std::string> workspaceID, Answer<Done> answer) override {
        note(changes, "moveHost " + hostID + " " + workspaceID.value_or("common"), answer);
    }

    // Every call made, in order.
    std::vector<std::string> made;
    // The calls still waiting for their answer, oldest first.
    std::deque<Call<std::vector<WorkspaceSummary>>> workspaceLists;
    std::deque<Call<std::vector<OperatorSummary>>> operatorLists;
    std::deque<Call<std::vector<WorkspaceAccess>>> accessLists;
    std::deque<Call<WorkspaceSummary>> creations;
    std::deque<Call<Done>> changes;

    // Answers the oldest waiting call of a kind.
    template <class T, class R>
    static void answer(std::deque<Call<T>>& calls, R&& result) {
        auto call = std::move(calls.front());
        calls.pop_front();
        call.answer(ServiceResult<T>(std::forward<R>(result)));
    }

private:
    template <class T>
    void note(std::deque<Call<T>>& calls, std::string made_, Answer<T> answer) {
        made.push_back(made_);
        calls.push_back({std::move(made_), std::move(answer)});
    }
};

}  // namespace aidra::testing
