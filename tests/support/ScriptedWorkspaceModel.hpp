#pragma once
// Test support: the main model as the workspace controller, the destination chooser and
// the sheets see it, with every part a test can change: sign-in, account, service object,
// hosts, address; host refreshes wait for the test, and notify() tells the observers of a
// change as the model would. Its enrolment controllers share one deferred service and one
// factory of scripted ceremony sessions.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/workspaces/WorkspaceModel.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "support/DeferredEnrolmentService.hpp"
#include "support/ScriptedCeremonySession.hpp"

namespace aidra::testing {

class ScriptedWorkspaceModel final : public WorkspaceModel,
                                     public std::enable_shared_from_this<ScriptedWorkspaceModel> {
public:
    explicit ScriptedWorkspaceModel(std::shared_ptr<WorkspaceService> service, ExecutorRef executor)
        : service(std::move(service)), executor_(std::move(executor)) {
        OperatorAccount manager;
        manager.id = "op-manon";
        manager.displayName = "Manon";
        manager.isManager = true;
        signedIn = manager;
    }

    ExecutorRef executor() const override { return executor_; }
    Observation observe(std::function<void()> changed) override {
        const int id = nextObserver_++;
        observers_.emplace(id, std::move(changed));
        return std::shared_ptr<void>(nullptr, [weak = weak_from_this(), id](void*) {
            if (const auto self = weak.lock()) self->observers_.erase(id);
        });
    }
    bool isAuthenticated() const override { return authenticated; }
    std::optional<OperatorAccount> account() const override { return signedIn; }
    std::shared_ptr<WorkspaceService> workspaceService() const override { return service; }
    ServerEndpoint endpoint() const override { return address; }
    std::vector<HostSummary> hosts() const override { return hostList; }
    void refreshHosts(std::function<void()> done) override {
        ++refreshCalls;
        refreshes.push_back(std::move(done));
    }
    std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                 std::optional<std::string> workspaceName) override {
        enrolments.push_back({workspaceID, workspaceName});
        return EnrolmentController::make({executor_, enrolmentService, ceremonies, address, pins}, workspaceID,
                                         workspaceName, {}, {});
    }

    // Ends the oldest host refresh.
    void finishRefresh() {
        auto done = std::move(refreshes.front());
        refreshes.erase(refreshes.begin());
        done();
    }
    // What the model does after a change of its published state.
    void notify() {
        const auto observers = observers_;
        for (const auto& [id, observer] : observers)
            if (observer) observer();
    }
    std::size_t observerCount() const { return observers_.size(); }

    bool authenticated = true;
    std::optional<OperatorAccount> signedIn;
    std::shared_ptr<WorkspaceService> service;
    ServerEndpoint address = ServerEndpoint::parse("https://aidra.example");
    std::vector<HostSummary> hostList;
    std::vector<std::function<void()>> refreshes;
    int refreshCalls = 0;
    struct Enrolment {
        std::optional<std::string> workspaceID, workspaceName;
        bool operator==(const Enrolment&) const = default;
    };
    std::vector<Enrolment> enrolments;
    std::shared_ptr<DeferredEnrolmentService> enrolmentService = std::make_shared<DeferredEnrolmentService>();
    std::shared_ptr<ScriptedCeremonySessionFactory> ceremonies = std::make_shared<ScriptedCeremonySessionFactory>();
    std::shared_ptr<PinStore> pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>());

private:
    ExecutorRef executor_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 1;
};

}  // namespace aidra::testing
