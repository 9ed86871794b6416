#pragma once
// The main model as workspace administration and the enrolment sheets see it: the
// sign-in state, the account, the service calls over the model's current API client,
// the service address, the host list, the enrolment factory and its change
// notifications. Read and called on its executor (the main thread) only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/EnrolmentController.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/workspaces/WorkspaceService.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class WorkspaceModel {
public:
    // Keeps an observer registered for as long as it is held.
    using Observation = std::shared_ptr<void>;

    virtual ~WorkspaceModel() = default;
    // The executor the model lives on; every call and every observer runs there.
    virtual ExecutorRef executor() const = 0;
    // `changed` runs after each change of the model's published state (sign-in, account,
    // host list, ...) until the returned handle is released.
    virtual Observation observe(std::function<void()> changed) = 0;
    // The sign-in state is "authenticated".
    virtual bool isAuthenticated() const = 0;
    virtual std::optional<OperatorAccount> account() const = 0;
    // The same object for as long as the model keeps the same API client, and a new one
    // when it replaces its client: results are compared to it by identity.
    virtual std::shared_ptr<WorkspaceService> workspaceService() const = 0;
    virtual ServerEndpoint endpoint() const = 0;
    // The model's host list, in its order.
    virtual std::vector<HostSummary> hosts() const = 0;
    // Refreshes the host list; never fails; `done` runs on the main executor once it is over.
    virtual void refreshHosts(std::function<void()> done) = 0;
    // A new enrolment controller bound to the workspace (none: the common fleet).
    virtual std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                         std::optional<std::string> workspaceName) = 0;
};

}  // namespace aidra
