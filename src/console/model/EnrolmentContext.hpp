#pragma once
// What the model gives the controller of one host enrolment: the service client,
// address and pins of the moment, the workspace chosen (none: the common fleet),
// and two functions that tie the enrolment back to the model's host list. The
// sheet that owns the controller owns this; the model keeps no reference to it.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "console/service/APIClient.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/viewer/PinStore.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

struct EnrolmentContext {
    std::shared_ptr<APIClient> api;
    std::optional<std::string> workspaceID;
    std::optional<std::string> workspaceName;
    ServerEndpoint endpoint;
    PinStore pins;
    // The ids of the hosts in the model's list when called; empty once the model is gone.
    std::function<std::set<std::string>()> existingHostIDs;
    // After a key was pinned: reloads the model's pinned hosts now and refreshes
    // its list one second later; nothing once the model is gone.
    std::function<void()> onPinned;
    TransportFactory makeTransport;
};

}  // namespace aidra
