#pragma once
// The main model as the workspace controller and the destination chooser see it, with
// every part a test can change: sign-in, account, service object, hosts; host refreshes
// wait for the test.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/workspaces/WorkspaceModel.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "support/DeferredEnrolmentService.hpp"
#include "support/ScriptedCeremonySession.hpp"

namespace aidra::testing {

class ScriptedWorkspaceModel final : public WorkspaceModel {
public:
    // Starts signed in as a manager, so the chooser's list load is allowed; tests then change or
    // remove this account.
    explicit ScriptedWorkspaceModel(std::shared_ptr<WorkspaceService> service, ExecutorRef executor)
        : service(std::move(service)), executor(std::move(executor)) {
        OperatorAccount manager;
        manager.id = "op-manon";
        manager.displayName = "Manon";
        manager.isManager = true;
        signedIn = manager;
    }

    bool isAuthenticated() const override { return authenticated; }
    std::optional<OperatorAccount> account() const override { return signedIn; }
    std::shared_ptr<WorkspaceService> workspaceService() const override { return service; }
    std::vector<HostSummary> hosts() const override { return hostList; }
    // Counts the call and keeps the callback without running it, so a test decides when each
    // refresh ends.
    void refreshHosts(std::function<void()> done) override {
        ++refreshCalls;
        refreshes.push_back(std::move(done));
    }
    std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                 std::optional<std::string> workspaceName) override {
        // Records the arguments before building, so tests can compare enrolments with the expected
        // destinations.
        enrolments.push_back({workspaceID, workspaceName});
        // Each controller gets its own deferred enrolment service, ceremony factory and PIN store
        // backed by in-memory secrets; only the executor is shared.
        return EnrolmentController::make({executor, std::make_shared<DeferredEnrolmentService>(),
                                          std::make_shared<ScriptedCeremonySessionFactory>(),
                                          ServerEndpoint::parse("https://aidra.example"),
                                          std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>())},
                                         workspaceID, workspaceName, {}, {});
    }

    // Ends the oldest host refresh.
    void finishRefresh() {
        // Needs at least one queued refresh. The callback is taken out of the queue before it
        // runs, so a callback that starts another refresh queues it behind the others.
        auto done = std::move(refreshes.front());
        refreshes.erase(refreshes.begin());
        done();
    }

    bool authenticated = true;
    std::optional<OperatorAccount> signedIn;
    std::shared_ptr<WorkspaceService> service;
    ExecutorRef executor;
    std::vector<HostSummary> hostList;
    std::vector<std::function<void()>> refreshes;
    // Counts every refreshHosts call, including refreshes that have already finished.
    int refreshCalls = 0;
    struct Enrolment {
        std::optional<std::string> workspaceID, workspaceName;
        // The defaulted equality lets tests compare whole vectors of recorded enrolments.
        bool operator==(const Enrolment&) const = default;
    };
    std::vector<Enrolment> enrolments;
};

}  // namespace aidra::testing
