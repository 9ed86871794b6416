/*
 * Builds test hosts: host sets the id, name and online state with a fixed platform and agent
 * version, leaving other fields at their defaults, and inWorkspace places a host in a workspace
 * with an optional name.
 */
#pragma once
// Hosts for the host list's pure parts.
#include <optional>
#include <string>
#include <vector>

#include "console/service/ServiceRecords.hpp"

namespace aidra::testing {

inline HostSummary host(std::string id, std::string name, bool online) {
    HostSummary h;
    h.id = std::move(id);
    h.name = std::move(name);
    h.online = online;
    h.platform = "macos";
    h.agentVersion = "0.1.0";
    return h;
}

inline HostSummary inWorkspace(HostSummary h, std::string id, std::optional<std::string> name) {
    h.workspaceID = std::move(id);
    h.workspaceName = std::move(name);
    return h;
}

}  // namespace aidra::testing
