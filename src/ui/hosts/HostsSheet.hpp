#pragma once
// The one sheet the host list shows at a time: which one, for which host.
#include <optional>
#include <string>

#include "console/service/ServiceRecords.hpp"

namespace aidra::ui {

struct HostsSheet {
    enum class Kind { force, catalogue, remove, code, enrol, workspaces };

    Kind kind;
    std::optional<HostSummary> host;  // force, catalogue and remove only

    static HostsSheet force(HostSummary host) { return {Kind::force, std::move(host)}; }
    static HostsSheet catalogue(HostSummary host) { return {Kind::catalogue, std::move(host)}; }
    static HostsSheet remove(HostSummary host) { return {Kind::remove, std::move(host)}; }
    static HostsSheet code() { return {Kind::code, std::nullopt}; }
    static HostsSheet enrol() { return {Kind::enrol, std::nullopt}; }
    static HostsSheet workspaces() { return {Kind::workspaces, std::nullopt}; }

    // "force-<host id>", "catalogue-<host id>", "remove-<host id>", "code", "enrol", "workspaces".
    std::string id() const {
        switch (kind) {
            case Kind::force: return "force-" + host->id;
            case Kind::catalogue: return "catalogue-" + host->id;
            case Kind::remove: return "remove-" + host->id;
            case Kind::code: return "code";
            case Kind::enrol: return "enrol";
            case Kind::workspaces: return "workspaces";
        }
        return {};
    }

    bool operator==(const HostsSheet&) const = default;
};

}  // namespace aidra::ui
