#pragma once
// The main model as workspace administration sees it: the sign-in state, the account,
// the service calls over the model's current API client, the host list and the
// enrolment factory. Read and called on the main executor only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/EnrolmentController.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/workspaces/WorkspaceService.hpp"

namespace aidra {

class WorkspaceModel {
public:
    virtual ~WorkspaceModel() = default;
    // The sign-in state is "authenticated".
    virtual bool isAuthenticated() const = 0;
    virtual std::optional<OperatorAccount> account() const = 0;
    // The same object for as long as the model keeps the same API client, and a new one
    // when it replaces its client: results are compared to it by identity.
    virtual std::shared_ptr<WorkspaceService> workspaceService() const = 0;
    // The model's host list, in its order.
    virtual std::vector<HostSummary> hosts() const = 0;
    // Refreshes the host list; never fails; `done` runs on the main executor once it is over.
    virtual void refreshHosts(std::function<void()> done) = 0;
    // A new enrolment controller bound to the workspace (none: the common fleet).
    virtual std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                         std::optional<std::string> workspaceName) = 0;
};

}  // namespace aidra
